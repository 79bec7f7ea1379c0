/*
 * Binds function names to their implementations: a compile-time table of built-in functions sorted
 * by name, an index of each first letter's slice of that table, and a lookup that strips a storage
 * prefix and upper-cases names when needed. makeCall builds each parsed call node, binds it once
 * through findFunction, and either flags a call with too few arguments or pads it with MissingNode
 * arguments, as the entry's short-call mode says. The evaluator reads those flags and pads at run
 * time, and asks readsArgumentValuesOnly whether a shared formula's arguments must be moved before
 * a function sees them.
 */
#include "engine/formula/functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/model/ascii_case.h"

namespace qz {

namespace {

using namespace fn;

// Sorted by name (findFunction relies on it). After the hint and the
// family: the least argument count, what a shorter call does, and whether the
// function is volatile.
constexpr ShortCall V = ShortCall::Value;
// V makes a short call fail with #VALUE! before the function runs; M pads the absent trailing
// arguments so the function runs and fails only if it reads one: =LEN() runs fnLen, =ACOS() fails
// outright.
constexpr ShortCall M = ShortCall::Missing;
// The order is by byte value, so '.' and digits sort before letters: BETA.DIST precedes BETADIST,
// ERF.PRECISE precedes ERFC, LOG10 precedes LOGINV. Entries with four fields take FunctionInfo's
// defaults for the rest; the seventh field is true only on CELL, COLORFUNCTION, INDIRECT, NOW,
// OFFSET, RAND, RANDBETWEEN and TODAY, and only INDIRECT and OFFSET carry a reference hook.
// Aliases share one impl, sometimes with a lower minimum: HYPGEOM.DIST needs 5 arguments and
// HYPGEOMDIST 4, both fnHypGeomDist; NORM.S.DIST needs 2 and NORMSDIST 1.
constexpr auto kFunctions = std::to_array<FunctionInfo>({
    {"ABS", "number", "math", fnAbs, 1, M},
    {"ACOS", "number", "math", fnAcos, 1, V},
    {"ACOSH", "number", "math", fnAcosh, 1, V},
    {"ADDRESS", "row_num, column_num, [abs_num], [a1], [sheet_text]", "lookup", fnAddress, 2, V},
    {"AGGREGATE", "function_num, options, ref1, [ref2], ...", "math", fnAggregate, 3, V},
    {"AND", "logical1, [logical2], ...", "logical", fnAnd},
    {"ASIN", "number", "math", fnAsin, 1, V},
    {"ASINH", "number", "math", fnAsinh, 1, V},
    {"ATAN", "number", "math", fnAtan, 1, V},
    {"ATAN2", "x_num, y_num", "math", fnAtan2, 2, V},
    {"ATANH", "number", "math", fnAtanh, 1, V},
    {"AVEDEV", "number1, [number2], ...", "statistical", fnAveDev, 1, V},
    {"AVERAGE", "value1, [value2], ...", "statistical", fnAverage},
    {"AVERAGEA", "value1, [value2], ...", "statistical", fnAverageA, 1, V},
    {"AVERAGEIF", "range, criteria, [average_range]", "statistical", fnAverageIf, 2, V},
    {"AVERAGEIFS", "average_range, criteria_range1, criteria1, ...", "statistical", fnAverageIfs, 3, V},
    {"AVG", "value1, [value2], ...", "statistical", fnAverage},
    {"BETA.DIST", "x, alpha, beta, cumulative, [A], [B]", "statistical", fnBetaDist, 4, V},
    {"BETA.INV", "probability, alpha, beta, [A], [B]", "statistical", fnBetaInv, 3, V},
    {"BETADIST", "x, alpha, beta, [A], [B]", "statistical", fnBetaDistCumulative, 3, V},
    {"BETAINV", "probability, alpha, beta, [A], [B]", "statistical", fnBetaInv, 3, V},
    {"BIN2DEC", "number", "engineering", fnBin2Dec, 1, V},
    {"BIN2HEX", "number, [places]", "engineering", fnBin2Hex, 1, V},
    {"BIN2OCT", "number, [places]", "engineering", fnBin2Oct, 1, V},
    {"BINOM.DIST", "number_s, trials, probability_s, cumulative", "statistical", fnBinomDist, 4, V},
    {"BINOM.INV", "trials, probability_s, alpha", "statistical", fnBinomInv, 3, V},
    {"BINOMDIST", "number_s, trials, probability_s, cumulative", "statistical", fnBinomDist, 4, V},
    {"CEILING", "number, [significance]", "math", fnCeiling, 1, V},
    {"CEILING.MATH", "number, [significance], [mode]", "math", fnCeilingMath, 1, V},
    {"CEILING.PRECISE", "number, [significance]", "math", fnCeilingMath, 1, V},
    {"CELL", "info_type, [reference]", "information", fnCell, 1, V, true},
    {"CHAR", "number", "text", fnChar, 1, V},
    {"CHIDIST", "x, deg_freedom", "statistical", fnChiSqDistRt, 2, V},
    {"CHIINV", "probability, deg_freedom", "statistical", fnChiSqInvRt, 2, V},
    {"CHISQ.DIST", "x, deg_freedom, cumulative", "statistical", fnChiSqDist, 3, V},
    {"CHISQ.DIST.RT", "x, deg_freedom", "statistical", fnChiSqDistRt, 2, V},
    {"CHISQ.INV", "probability, deg_freedom", "statistical", fnChiSqInv, 2, V},
    {"CHISQ.INV.RT", "probability, deg_freedom", "statistical", fnChiSqInvRt, 2, V},
    {"CHISQ.TEST", "actual_range, expected_range", "statistical", fnChiSqTest, 2, V},
    {"CHITEST", "actual_range, expected_range", "statistical", fnChiSqTest, 2, V},
    {"CHOOSE", "index_num, value1, [value2], ...", "lookup", fnChoose, 2, V},
    {"CLEAN", "text", "text", fnClean, 1, V},
    {"CODE", "text", "text", fnCode, 1, V},
    {"COLORFUNCTION", "reference, range, [sum]", "math", fnColorFunction, 2, V, true},
    {"COLUMN", "[reference]", "lookup", fnColumn},
    {"COLUMNS", "array", "lookup", fnColumns, 1, V},
    {"COMBIN", "number, number_chosen", "math", fnCombin, 2, V},
    {"CONCAT", "text1, [text2], ...", "text", fnConcat, 1, V},
    {"CONCATENATE", "text1, [text2], ...", "text", fnConcatenate, 1, V},
    {"CONFIDENCE", "alpha, standard_dev, size", "statistical", fnConfidenceNorm, 3, V},
    {"CONFIDENCE.NORM", "alpha, standard_dev, size", "statistical", fnConfidenceNorm, 3, V},
    {"CONFIDENCE.T", "alpha, standard_dev, size", "statistical", fnConfidenceT, 3, V},
    {"CORREL", "array1, array2", "statistical", fnCorrel, 2, V},
    {"COS", "number", "math", fnCos, 1, V},
    {"COSH", "number", "math", fnCosh, 1, V},
    {"COUNT", "value1, [value2], ...", "statistical", fnCount},
    {"COUNTA", "value1, [value2], ...", "statistical", fnCountA},
    {"COUNTBLANK", "range", "statistical", fnCountBlank, 1, V},
    {"COUNTIF", "range, criteria", "statistical", fnCountIf, 2, V},
    {"COUNTIFS", "criteria_range1, criteria1, ...", "statistical", fnCountIfs, 2, V},
    {"COVAR", "array1, array2", "statistical", fnCovarianceP, 2, V},
    {"COVARIANCE.P", "array1, array2", "statistical", fnCovarianceP, 2, V},
    {"COVARIANCE.S", "array1, array2", "statistical", fnCovarianceS, 2, V},
    {"CRITBINOM", "trials, probability_s, alpha", "statistical", fnBinomInv, 3, V},
    {"DATE", "year, month, day", "date", fnDate, 3, V},
    {"DATEDIF", "start_date, end_date, unit", "date", fnDateDif, 3, V},
    {"DATEVALUE", "date_text", "date", fnDateValue, 1, V},
    {"DAVERAGE", "database, field, criteria", "database", fnDAverage, 3, V},
    {"DAY", "serial_number", "date", fnDay, 1, V},
    {"DAYS", "end_date, start_date", "date", fnDays, 2, V},
    {"DAYS360", "start_date, end_date, [method]", "date", fnDays360, 2, V},
    {"DCOUNT", "database, field, criteria", "database", fnDCount, 3, V},
    {"DCOUNTA", "database, field, criteria", "database", fnDCountA, 3, V},
    {"DEC2BIN", "number, [places]", "engineering", fnDec2Bin, 1, V},
    {"DEC2HEX", "number, [places]", "engineering", fnDec2Hex, 1, V},
    {"DEC2OCT", "number, [places]", "engineering", fnDec2Oct, 1, V},
    {"DEGREES", "angle", "math", fnDegrees, 1, V},
    {"DELTA", "number1, [number2]", "engineering", fnDelta, 1, V},
    {"DEVSQ", "number1, [number2], ...", "statistical", fnDevSq, 1, V},
    {"DGET", "database, field, criteria", "database", fnDGet, 3, V},
    {"DMAX", "database, field, criteria", "database", fnDMax, 3, V},
    {"DMIN", "database, field, criteria", "database", fnDMin, 3, V},
    {"DOLLAR", "number, [decimals]", "text", fnDollar, 1, V},
    {"DPRODUCT", "database, field, criteria", "database", fnDProduct, 3, V},
    {"DSTDEV", "database, field, criteria", "database", fnDStdev, 3, V},
    {"DSTDEVP", "database, field, criteria", "database", fnDStdevP, 3, V},
    {"DSUM", "database, field, criteria", "database", fnDSum, 3, V},
    {"DVAR", "database, field, criteria", "database", fnDVar, 3, V},
    {"DVARP", "database, field, criteria", "database", fnDVarP, 3, V},
    {"EDATE", "start_date, months", "date", fnEDate, 2, V},
    {"EOMONTH", "start_date, months", "date", fnEOMonth, 2, V},
    {"ERF", "lower_limit, [upper_limit]", "engineering", fnErf, 1, V},
    {"ERF.PRECISE", "x", "engineering", fnErf, 1, V},
    {"ERFC", "x", "engineering", fnErfc, 1, V},
    {"ERFC.PRECISE", "x", "engineering", fnErfc, 1, V},
    {"ERROR.TYPE", "error_val", "information", fnErrorType, 1, V},
    {"EVEN", "number", "math", fnEven, 1, V},
    {"EXACT", "text1, text2", "text", fnExact, 2, V},
    {"EXP", "number", "math", fnExp, 1, V},
    {"EXPON.DIST", "x, lambda, cumulative", "statistical", fnExponDist, 3, V},
    {"EXPONDIST", "x, lambda, cumulative", "statistical", fnExponDist, 3, V},
    {"F.DIST", "x, deg_freedom1, deg_freedom2, cumulative", "statistical", fnFDist, 4, V},
    {"F.DIST.RT", "x, deg_freedom1, deg_freedom2", "statistical", fnFDistRt, 3, V},
    {"F.INV", "probability, deg_freedom1, deg_freedom2", "statistical", fnFInv, 3, V},
    {"F.INV.RT", "probability, deg_freedom1, deg_freedom2", "statistical", fnFInvRt, 3, V},
    {"F.TEST", "array1, array2", "statistical", fnFTest, 2, V},
    {"FACT", "number", "math", fnFact, 1, V},
    {"FALSE", "", "logical", fnFalse},
    {"FDIST", "x, deg_freedom1, deg_freedom2", "statistical", fnFDistRt, 3, V},
    {"FIND", "find_text, within_text, [start_num]", "text", fnFind, 2, M},
    {"FINV", "probability, deg_freedom1, deg_freedom2", "statistical", fnFInvRt, 3, V},
    {"FISHER", "x", "statistical", fnFisher, 1, V},
    {"FISHERINV", "y", "statistical", fnFisherInv, 1, V},
    {"FIXED", "number, [decimals], [no_commas]", "text", fnFixed, 1, V},
    {"FLOOR", "number, [significance]", "math", fnFloor, 1, V},
    {"FLOOR.MATH", "number, [significance], [mode]", "math", fnFloorMath, 1, V},
    {"FLOOR.PRECISE", "number, [significance]", "math", fnFloorMath, 1, V},
    {"FORECAST", "x, known_y's, known_x's", "statistical", fnForecast, 3, V},
    {"FORECAST.LINEAR", "x, known_y's, known_x's", "statistical", fnForecast, 3, V},
    {"FTEST", "array1, array2", "statistical", fnFTest, 2, V},
    {"FV", "rate, nper, pmt, [pv], [type]", "financial", fnFv, 3, V},
    {"GAMMA", "number", "statistical", fnGamma, 1, V},
    {"GAMMA.DIST", "x, alpha, beta, cumulative", "statistical", fnGammaDist, 4, V},
    {"GAMMA.INV", "probability, alpha, beta", "statistical", fnGammaInv, 3, V},
    {"GAMMADIST", "x, alpha, beta, cumulative", "statistical", fnGammaDist, 4, V},
    {"GAMMAINV", "probability, alpha, beta", "statistical", fnGammaInv, 3, V},
    {"GAMMALN", "x", "statistical", fnGammaLn, 1, V},
    {"GAMMALN.PRECISE", "x", "statistical", fnGammaLn, 1, V},
    {"GAUSS", "z", "statistical", fnGauss, 1, V},
    {"GCD", "number1, [number2], ...", "math", fnGcd, 1, V},
    {"GESTEP", "number, [step]", "engineering", fnGeStep, 1, V},
    {"HEX2BIN", "number, [places]", "engineering", fnHex2Bin, 1, V},
    {"HEX2DEC", "number", "engineering", fnHex2Dec, 1, V},
    {"HEX2OCT", "number, [places]", "engineering", fnHex2Oct, 1, V},
    {"HLOOKUP", "lookup_value, table_array, row_index_num, [range_lookup]", "lookup", fnHLookup, 3, V},
    {"HOUR", "serial_number", "date", fnHour, 1, V},
    {"HYPERLINK", "link_location, [friendly_name]", "lookup", fnHyperlink, 1, V},
    {"HYPGEOM.DIST", "sample_s, number_sample, population_s, number_pop, cumulative", "statistical", fnHypGeomDist, 5, V},
    {"HYPGEOMDIST", "sample_s, number_sample, population_s, number_pop", "statistical", fnHypGeomDist, 4, V},
    {"IF", "logical_test, [value_if_true], [value_if_false]", "logical", fnIf, 1, M},
    {"IFERROR", "value, [value_if_error]", "logical", fnIfError, 1, V},
    {"IFNA", "value, value_if_na", "logical", fnIfNa, 2, V},
    {"IFS", "logical_test1, value_if_true1, ...", "logical", fnIfs, 2, V},
    {"INDEX", "array, row_num, [column_num]", "lookup", fnIndex, 2, V},
    {"INDIRECT", "ref_text, [a1]", "lookup", fnIndirect, 1, V, true, refIndirect},
    {"INT", "number", "math", fnInt, 1, V},
    {"IRR", "values, [guess]", "financial", fnIrr, 1, V},
    {"ISBLANK", "value", "information", fnIsBlank, 1, V},
    {"ISERR", "value", "information", fnIsErr, 1, V},
    {"ISERROR", "value", "information", fnIsError, 1, V},
    {"ISEVEN", "number", "information", fnIsEven, 1, V},
    {"ISLOGICAL", "value", "information", fnIsLogical, 1, V},
    {"ISNA", "value", "information", fnIsNa, 1, V},
    {"ISNONTEXT", "value", "information", fnIsNonText, 1, V},
    {"ISNUMBER", "value", "information", fnIsNumber, 1, V},
    {"ISO.CEILING", "number, [significance]", "math", fnCeilingMath, 1, V},
    {"ISODD", "number", "information", fnIsOdd, 1, V},
    {"ISOWEEKNUM", "date", "date", fnIsoWeekNum, 1, V},
    {"ISREF", "value", "information", fnIsRef, 1, V},
    {"ISTEXT", "value", "information", fnIsText, 1, V},
    {"LARGE", "array, k", "statistical", fnLarge, 2, V},
    {"LCM", "number1, [number2], ...", "math", fnLcm, 1, V},
    {"LEFT", "text, [num_chars]", "text", fnLeft, 1, M},
    {"LEN", "text", "text", fnLen, 1, M},
    {"LN", "number", "math", fnLn, 1, V},
    {"LOG", "number, [base]", "math", fnLog, 1, V},
    {"LOG10", "number", "math", fnLog10, 1, V},
    {"LOGINV", "probability, mean, standard_dev", "statistical", fnLogNormInv, 3, V},
    {"LOGNORM.DIST", "x, mean, standard_dev, cumulative", "statistical", fnLogNormDist, 4, V},
    {"LOGNORM.INV", "probability, mean, standard_dev", "statistical", fnLogNormInv, 3, V},
    {"LOGNORMDIST", "x, mean, standard_dev", "statistical", fnLogNormDist, 3, V},
    {"LOOKUP", "lookup_value, lookup_vector, [result_vector]", "lookup", fnLookup, 2, V},
    {"LOWER", "text", "text", fnLower, 1, V},
    {"MATCH", "lookup_value, lookup_array, [match_type]", "lookup", fnMatch, 2, V},
    {"MAX", "number1, [number2], ...", "statistical", fnMax},
    {"MAXA", "value1, [value2], ...", "statistical", fnMaxA, 1, V},
    {"MAXIFS", "max_range, criteria_range1, criteria1, ...", "statistical", fnMaxIfs, 3, V},
    {"MEDIAN", "number1, [number2], ...", "statistical", fnMedian, 1, V},
    {"MID", "text, start_num, num_chars", "text", fnMid, 3, V},
    {"MIN", "number1, [number2], ...", "statistical", fnMin},
    {"MINA", "value1, [value2], ...", "statistical", fnMinA, 1, V},
    {"MINIFS", "min_range, criteria_range1, criteria1, ...", "statistical", fnMinIfs, 3, V},
    {"MINUTE", "serial_number", "date", fnMinute, 1, V},
    {"MOD", "number, divisor", "math", fnMod, 2, V},
    {"MODE", "number1, [number2], ...", "statistical", fnMode, 1, V},
    {"MODE.SNGL", "number1, [number2], ...", "statistical", fnMode, 1, V},
    {"MONTH", "serial_number", "date", fnMonth, 1, V},
    {"MROUND", "number, multiple", "math", fnMRound, 2, V},
    {"N", "value", "information", fnN, 1, M},
    {"NA", "", "information", fnNa},
    {"NEGBINOM.DIST", "number_f, number_s, probability_s, cumulative", "statistical", fnNegBinomDist, 4, V},
    {"NEGBINOMDIST", "number_f, number_s, probability_s", "statistical", fnNegBinomDist, 3, V},
    {"NETWORKDAYS", "start_date, end_date, [holidays]", "date", fnNetworkDays, 2, V},
    {"NETWORKDAYS.INTL", "start_date, end_date, [weekend], [holidays]", "date", fnNetworkDaysIntl, 2, V},
    {"NORM.DIST", "x, mean, standard_dev, cumulative", "statistical", fnNormDist, 4, V},
    {"NORM.INV", "probability, mean, standard_dev", "statistical", fnNormInv, 3, V},
    {"NORM.S.DIST", "z, cumulative", "statistical", fnNormSDist, 2, V},
    {"NORM.S.INV", "probability", "statistical", fnNormSInv, 1, V},
    {"NORMDIST", "x, mean, standard_dev, cumulative", "statistical", fnNormDist, 4, V},
    {"NORMINV", "probability, mean, standard_dev", "statistical", fnNormInv, 3, V},
    {"NORMSDIST", "z", "statistical", fnNormSDist, 1, V},
    {"NORMSINV", "probability", "statistical", fnNormSInv, 1, V},
    {"NOT", "logical", "logical", fnNot, 1, M},
    {"NOW", "", "date", fnNow, 0, V, true},
    {"NPER", "rate, pmt, pv, [fv], [type]", "financial", fnNper, 3, V},
    {"NPV", "rate, value1, [value2], ...", "financial", fnNpv, 2, V},
    {"NUMBERVALUE", "text, [decimal_separator], [group_separator]", "text", fnNumberValue, 1, V},
    {"OCT2BIN", "number, [places]", "engineering", fnOct2Bin, 1, V},
    {"OCT2DEC", "number", "engineering", fnOct2Dec, 1, V},
    {"OCT2HEX", "number, [places]", "engineering", fnOct2Hex, 1, V},
    {"ODD", "number", "math", fnOdd, 1, V},
    {"OFFSET", "reference, rows, cols, [height], [width]", "lookup", fnOffset, 3, V, true, refOffset},
    {"OR", "logical1, [logical2], ...", "logical", fnOr},
    {"PERCENTILE", "array, k", "statistical", fnPercentile, 2, V},
    {"PERCENTILE.EXC", "array, k", "statistical", fnPercentileExc, 2, V},
    {"PERCENTILE.INC", "array, k", "statistical", fnPercentile, 2, V},
    {"PERCENTRANK", "array, x, [significance]", "statistical", fnPercentRankInc, 2, V},
    {"PERCENTRANK.EXC", "array, x, [significance]", "statistical", fnPercentRankExc, 2, V},
    {"PERCENTRANK.INC", "array, x, [significance]", "statistical", fnPercentRankInc, 2, V},
    {"PHI", "x", "statistical", fnPhi, 1, V},
    {"PI", "", "math", fnPi},
    {"PMT", "rate, nper, pv, [fv], [type]", "financial", fnPmt, 3, V},
    {"POISSON", "x, mean, cumulative", "statistical", fnPoissonDist, 3, V},
    {"POISSON.DIST", "x, mean, cumulative", "statistical", fnPoissonDist, 3, V},
    {"POWER", "number, power", "math", fnPower, 2, V},
    {"PRODUCT", "number1, [number2], ...", "math", fnProduct, 1, V},
    {"PROPER", "text", "text", fnProper, 1, V},
    {"PV", "rate, nper, pmt, [fv], [type]", "financial", fnPv, 3, V},
    {"QUARTILE", "array, quart", "statistical", fnQuartile, 2, V},
    {"QUARTILE.EXC", "array, quart", "statistical", fnQuartileExc, 2, V},
    {"QUARTILE.INC", "array, quart", "statistical", fnQuartile, 2, V},
    {"QUOTIENT", "numerator, denominator", "math", fnQuotient, 2, V},
    {"RADIANS", "angle", "math", fnRadians, 1, V},
    {"RAND", "", "math", fnRand, 0, V, true},
    {"RANDBETWEEN", "bottom, top", "math", fnRandBetween, 2, V, true},
    {"RANK", "number, ref, [order]", "statistical", fnRank, 2, V},
    {"RANK.AVG", "number, ref, [order]", "statistical", fnRankAvg, 2, V},
    {"RANK.EQ", "number, ref, [order]", "statistical", fnRank, 2, V},
    {"RATE", "nper, pmt, pv, [fv], [type], [guess]", "financial", fnRate, 3, V},
    {"REPLACE", "old_text, start_num, num_chars, new_text", "text", fnReplace, 4, V},
    {"REPT", "text, number_times", "text", fnRept, 2, V},
    {"RIGHT", "text, [num_chars]", "text", fnRight, 1, M},
    {"ROUND", "number, [num_digits]", "math", fnRound, 1, M},
    {"ROUNDDOWN", "number, num_digits", "math", fnRoundDown, 1, V},
    {"ROUNDUP", "number, num_digits", "math", fnRoundUp, 1, V},
    {"ROW", "[reference]", "lookup", fnRow},
    {"ROWS", "array", "lookup", fnRows, 1, V},
    {"SEARCH", "find_text, within_text, [start_num]", "text", fnSearch, 2, M},
    {"SECOND", "serial_number", "date", fnSecond, 1, V},
    {"SIGN", "number", "math", fnSign, 1, V},
    {"SIN", "number", "math", fnSin, 1, V},
    {"SINH", "number", "math", fnSinh, 1, V},
    {"SMALL", "array, k", "statistical", fnSmall, 2, V},
    {"SQRT", "number", "math", fnSqrt, 1, V},
    {"STANDARDIZE", "x, mean, standard_dev", "statistical", fnStandardize, 3, V},
    {"STDEV", "number1, [number2], ...", "statistical", fnStdevS, 1, V},
    {"STDEV.P", "number1, [number2], ...", "statistical", fnStdevP, 1, V},
    {"STDEV.S", "number1, [number2], ...", "statistical", fnStdevS, 1, V},
    {"STDEVP", "number1, [number2], ...", "statistical", fnStdevP, 1, V},
    {"SUBSTITUTE", "text, old_text, new_text, [instance_num]", "text", fnSubstitute, 3, V},
    {"SUBTOTAL", "function_num, ref1, [ref2], ...", "math", fnSubtotal, 2, V},
    {"SUM", "number1, [number2], ...", "math", fnSum},
    {"SUMIF", "range, criteria, [sum_range]", "math", fnSumIf, 2, V},
    {"SUMIFS", "sum_range, criteria_range1, criteria1, ...", "math", fnSumIfs, 3, V},
    {"SUMPRODUCT", "array1, [array2], ...", "math", fnSumProduct, 1, V},
    {"SUMSQ", "number1, [number2], ...", "math", fnSumSq, 1, V},
    {"SUMX2MY2", "array_x, array_y", "math", fnSumX2MY2, 2, V},
    {"SUMX2PY2", "array_x, array_y", "math", fnSumX2PY2, 2, V},
    {"SUMXMY2", "array_x, array_y", "math", fnSumXMY2, 2, V},
    {"SWITCH", "expression, value1, result1, [default_or_value2, ...]", "logical", fnSwitch, 3, V},
    {"T", "value", "text", fnT, 1, M},
    {"T.DIST", "x, deg_freedom, cumulative", "statistical", fnTDist, 3, V},
    {"T.DIST.2T", "x, deg_freedom", "statistical", fnTDist2T, 2, V},
    {"T.DIST.RT", "x, deg_freedom", "statistical", fnTDistRt, 2, V},
    {"T.INV", "probability, deg_freedom", "statistical", fnTInv, 2, V},
    {"T.INV.2T", "probability, deg_freedom", "statistical", fnTInv2T, 2, V},
    {"T.TEST", "array1, array2, tails, type", "statistical", fnTTest, 4, V},
    {"TAN", "number", "math", fnTan, 1, V},
    {"TANH", "number", "math", fnTanh, 1, V},
    {"TDIST", "x, deg_freedom, tails", "statistical", fnTDistTails, 3, V},
    {"TEXT", "value, format_text", "text", fnText, 2, V},
    {"TEXTJOIN", "delimiter, ignore_empty, text1, ...", "text", fnTextJoin, 3, V},
    {"TIME", "hour, minute, second", "date", fnTime, 3, V},
    {"TIMEVALUE", "time_text", "date", fnTimeValue, 1, V},
    {"TINV", "probability, deg_freedom", "statistical", fnTInv2T, 2, V},
    {"TODAY", "", "date", fnToday, 0, V, true},
    {"TRANSPOSE", "array", "lookup", fnTranspose, 1, V},
    {"TRIM", "text", "text", fnTrim, 1, V},
    {"TRUE", "", "logical", fnTrue},
    {"TRUNC", "number, [num_digits]", "math", fnTrunc, 1, V},
    {"TTEST", "array1, array2, tails, type", "statistical", fnTTest, 4, V},
    {"TYPE", "value", "information", fnType, 1, V},
    {"UNICHAR", "number", "text", fnUnichar, 1, V},
    {"UNICODE", "text", "text", fnUnicode, 1, V},
    {"UPPER", "text", "text", fnUpper, 1, V},
    {"VALUE", "text", "text", fnValue, 1, V},
    {"VAR", "number1, [number2], ...", "statistical", fnVarS, 1, V},
    {"VAR.P", "number1, [number2], ...", "statistical", fnVarP, 1, V},
    {"VAR.S", "number1, [number2], ...", "statistical", fnVarS, 1, V},
    {"VARP", "number1, [number2], ...", "statistical", fnVarP, 1, V},
    {"VLOOKUP", "lookup_value, table_array, col_index_num, [range_lookup]", "lookup", fnVLookup, 3, V},
    {"WEEKDAY", "serial_number, [return_type]", "date", fnWeekday, 1, V},
    {"WEEKNUM", "serial_number, [return_type]", "date", fnWeekNum, 1, V},
    {"WEIBULL", "x, alpha, beta, cumulative", "statistical", fnWeibullDist, 4, V},
    {"WEIBULL.DIST", "x, alpha, beta, cumulative", "statistical", fnWeibullDist, 4, V},
    {"WORKDAY", "start_date, days, [holidays]", "date", fnWorkday, 2, V},
    {"WORKDAY.INTL", "start_date, days, [weekend], [holidays]", "date", fnWorkdayIntl, 2, V},
    {"XLOOKUP", "lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode]", "lookup", fnXLookup, 3, V},
    {"XMATCH", "lookup_value, lookup_array, [match_mode], [search_mode]", "lookup", fnXMatch, 2, V},
    {"XOR", "logical1, [logical2], ...", "logical", fnXor, 1, V},
    {"YEAR", "serial_number", "date", fnYear, 1, V},
    {"YEARFRAC", "start_date, end_date, [basis]", "date", fnYearFrac, 2, V},
    {"Z.TEST", "array, x, [sigma]", "statistical", fnZTest, 2, V},
    {"ZTEST", "array, x, [sigma]", "statistical", fnZTest, 2, V},
});

// Entries by first letter: [begin, end) in kFunctions. Every parsed call is
// bound through here, so a lookup compares a few names of the right first letter only.
struct LetterRanges {
    // One [begin, end) slot per letter A to Z; a letter with no entries, such as J or K, stays {0,
    // 0}, so lookup's loop runs zero times for it.
    std::array<std::pair<std::uint16_t, std::uint16_t>, 26> range{};
    // A constexpr constructor, so the index is computed while compiling and costs nothing when the
    // program starts.
    constexpr LetterRanges() {
        for (std::size_t i = 0; i < kFunctions.size(); ++i) {
            // Subtracting 'A' maps 'A' to 0 and 'Z' to 25, so every entry's name must start with
            // an upper-case ASCII letter to stay inside the 26 slots.
            auto& r = range[static_cast<std::size_t>(kFunctions[i].name[0] - 'A')];
            // An empty slot takes this index as its begin; later entries of the letter only push
            // the end. Each letter's entries must therefore sit together, or the slot would span
            // other letters' entries too; lookup would still match by full name, only more slowly.
            if (r.first == r.second) r.first = static_cast<std::uint16_t>(i);
            // Worked case: the 'A' entries run from ABS at index 0 to AVG at index 16, so the 'A'
            // slot ends as {0, 17} and the 'B' slot begins at 17 with BETA.DIST.
            r.second = static_cast<std::uint16_t>(i + 1);
        }
    }
};
// The end index i + 1 can equal the table size, so the size must stay at 65535 or below for the
// 16-bit casts not to wrap.
static_assert(kFunctions.size() < 65536, "letter ranges index the table with 16 bits");
// Built as a constant object, so every lookup only reads it.
constexpr LetterRanges kByLetter;

// Returns a pointer into kFunctions, valid for the whole run, or null; the name must already be
// upper case.
const FunctionInfo* lookup(std::string_view name) {
    // A lower-case or other first character, such as '_', returns null here; findFunction deals
    // with case and prefixes before calling.
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return nullptr;
    // E.g. "SUM" reads the 'S' slot and compares only against the S entries, from SEARCH to
    // SWITCH.
    auto [b, e] = kByLetter.range[static_cast<std::size_t>(name[0] - 'A')];
    // A linear scan of the letter's slice, which needs only the grouping by letter, not the full
    // order inside it.
    for (std::size_t i = b; i < e; ++i)
        if (kFunctions[i].name.size() == name.size() && kFunctions[i].name == name) return &kFunctions[i];
    // No entry of that letter has this exact, case-sensitive name.
    return nullptr;
}

}  // namespace

// A read-only view of the whole table in its sorted order; it refers to the static array, so it
// stays valid for the life of the program.
std::span<const FunctionInfo> functionTable() { return kFunctions; }

// The evaluator's call passes a shared formula's arguments unmoved only to functions for which
// this returns true.
bool readsArgumentValuesOnly(const FunctionInfo& f) {
    // Each reads its arguments through evaluation (ctx.eval, argValue,
    // argText, forEachValue) and nothing else: never a reference node's
    // corners, never the operands below an argument.
    static constexpr FunctionImpl kValueReaders[] = {
        fnAbs, fnAnd, fnConcatenate, fnIf, fnIfError, fnIfNa, fnIfs, fnLen,
        fnLower, fnNot, fnOr, fnRound, fnSum, fnTrim, fnUpper, fnValue,
    };
    // Compares impl pointers, not names, so every entry sharing a listed impl counts too: ROUND
    // (fnRound) is true, ROUNDUP (fnRoundUp) is false. A function added to the list must never
    // read a reference node's corners or the nodes below an argument, or under a shift it would
    // read unmoved cells.
    return std::find(std::begin(kValueReaders), std::end(kValueReaders), f.impl) != std::end(kValueReaders);
}

// Accepts names in any letter case, with or without one storage prefix, and returns null for an
// unknown name.
const FunctionInfo* findFunction(std::string_view name) {
    // Newer functions are stored with a prefix that marks them as such; the
    // prefix stays in the call's written name so saving keeps it.
    for (std::string_view prefix : {std::string_view("_XLFN."), std::string_view("_XLWS.")})
        if (name.size() > prefix.size() && ascii::upper(name.substr(0, prefix.size())) == prefix) {
            // Only the prefix part is upper-cased for the test, so "_xlfn.SUM" is stripped too;
            // the name must be longer than the prefix, so "_XLFN." alone stays whole and fails in
            // lookup on its '_'.
            name.remove_prefix(prefix.size());
            // At most one prefix comes off: "_XLFN._XLWS.SUM" keeps "_XLWS.SUM" and finds nothing.
            break;
        }
    // Parsed names are upper case already; only others pay for a copy.
    if (const FunctionInfo* f = lookup(name)) return f;
    // A name without lower-case ASCII letters would upper-case to itself, so a second lookup could
    // not succeed; "FOO" returns null here without a copy.
    if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return nullptr;
    // Worked case: "_xlfn.concat" loses its prefix, misses the first lookup because 'c' is lower
    // case, and "CONCAT" is found here; the pointer returned points into kFunctions, not into the
    // temporary upper-case string.
    return lookup(ascii::upper(name));
}

// Binding happens here, once per parsed call, so evaluation never looks a name up again.
std::shared_ptr<CallNode> makeCall(std::string_view name, std::vector<NodePtr> args) {
    auto n = std::make_shared<CallNode>();
    // Stored upper case, so findFunction's first lookup hits for any known name without making
    // another copy.
    n->name = ascii::upper(name);
    // Null for an unknown name; the node is still built, and the call fails with #NAME? only when
    // it is evaluated.
    n->function = findFunction(n->name);
    // The count as typed, taken before any padding below, so it can be smaller than args.size().
    n->written = args.size();
    n->args = std::move(args);
    const FunctionInfo* f = n->function;
    // Unknown functions and calls with enough arguments skip all of this; extra arguments are not
    // checked here.
    if (f && n->written < f->minArgs) {
        if (f->whenShort == ShortCall::Value) {
            // The arguments stay as written; the evaluator's call fails with #VALUE! before
            // running the function.
            n->tooFewArguments = true;
        } else {
            // One MissingNode for each absent position from written up to minArgs, so the function
            // receives minArgs arguments: =FIND("a") gets one, with the message "FIND needs
            // argument 2".
            for (std::size_t i = n->written; i < f->minArgs; ++i) {
                auto missing = std::make_shared<MissingNode>();
                // i + 1 makes the position 1-based: =IF() gets "IF needs argument 1".
                missing->message = n->name + " needs argument " + std::to_string(i + 1);
                n->args.push_back(std::move(missing));
            }
        }
    }
    return n;
}

}  // namespace qz
