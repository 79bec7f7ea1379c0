// Internal to the function library: the implementations by family.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formula/functions.h"

namespace qz::fn {

// Argument readers the families share. An error value fails the call with it.
CellValue argValue(const FunctionArgs& args, std::size_t i, const EvalContext& ctx);
// A number as arithmetic reads one (blank 0, numeric text, booleans 1/0); else #VALUE!.
double argNumber(const FunctionArgs& args, std::size_t i, const EvalContext& ctx);
// As argNumber, with a default when the argument is absent or blank.
double argNumberOr(const FunctionArgs& args, std::size_t i, const EvalContext& ctx, double dflt);
// The text form of argument i, read under the same rule as the readers above: an error value fails
// the call instead of turning into text.
std::string argText(const FunctionArgs& args, std::size_t i, const EvalContext& ctx);
// A result that must be a finite number; #NUM! otherwise.
CellValue finiteNumber(double v);
// f of the first argument read as a number, as a finite result.
template <class F>
CellValue unaryNumber(const FunctionArgs& args, const EvalContext& ctx, F f) {
    // f receives the already-converted number and its result goes through finiteNumber, so NaN or
    // infinity from f (for instance std::sqrt of -1) comes back as #NUM! rather than as a stored
    // number; an argument that does not read as a number has already failed inside argNumber.
    return finiteNumber(f(argNumber(args, 0, ctx)));
}
// A date argument: a serial, or text that reads as a date; a negative serial is #NUM!.
double dateArg(const FunctionArgs& args, std::size_t i, const EvalContext& ctx);
// Date functions compute in 1900-system serials: a number read from a 1904
// workbook moves into that system, and a date handed back moves out of it
// (#NUM! for a day before the workbook's first).
double fromWorkbookSerial(double serial, const EvalContext& ctx);
// The reverse step of fromWorkbookSerial: a date function reads its input with one and hands its
// answer back with the other, so its own arithmetic only ever sees 1900-system serials.
CellValue dateResult(double serial1900, const EvalContext& ctx);
// A date or date-time written as text ("2024-01-31", "1/31/2024", "31-Jan-2024",
// "January 31, 2024", with an optional time); nothing for other text.
std::optional<double> serialFromDateText(std::string_view text);
// A time of day written as text ("14:30", "2:30:15 PM"), as a fraction of a day.
std::optional<double> dayFractionFromText(std::string_view text);
// The numbers an aggregate reads: in ranges only numbers count; written values are coerced.
std::vector<double> collectNumbers(const FunctionArgs& args, std::size_t from, const EvalContext& ctx);
// Every value of a range or ref argument, in rows; a written value as one row of one.
struct Grid {
    // at() relies on cells holding exactly rows * cols values; a written value read as a grid is 1
    // by 1.
    long long rows = 0, cols = 0;
    // Row-major order: all of row 0, then all of row 1. In a 2 by 3 grid, cell (1, 2) sits at
    // index 1 * 3 + 2 = 5.
    std::vector<CellValue> cells;
    // Zero-based row and column with no bounds check, so callers compare against rows and cols
    // before calling; an index outside gives undefined behaviour, not an error value.
    const CellValue& at(long long r, long long c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
};
// A range read as an array holds at most this many cells (#NUM! beyond).
inline constexpr long long kMaxArrayCells = 1LL << 24;
// Takes the node rather than the argument list, so the caller picks which argument to read. The
// cap above is 1 << 24, that is 16,777,216 cells; a larger range fails with #NUM!.
Grid argGrid(const FormulaNode& node, const EvalContext& ctx);
// An argument evaluated element by element: operators over ranges apply per
// cell (a single value stretches), errors kept as values.
Grid arrayValue(const FormulaNode& node, const EvalContext& ctx);

// Statistics of plain numbers the families share (statistics2).
// PERCENTILE.INC / .EXC of the numbers at p; #NUM! where p lies outside.
double percentileInclusive(std::vector<double> v, double p);
// Both take the numbers by value, so whatever order they put their copy in, the caller's vector is
// never changed.
double percentileExclusive(std::vector<double> v, double p);
// The value repeated most often, the first seen on a tie; #N/A when none repeats.
double modeOf(const std::vector<double>& v);

// logical
CellValue fnIf(const FunctionArgs&, const EvalContext&);
// Every function here receives the unevaluated argument nodes together with the context and
// evaluates only what it needs. That is what lets IF, CHOOSE and the IFERROR fallback leave the
// other branches unevaluated. IFERROR catches only FormulaError. A thrown formula error and an
// error value both select the second argument; without one, it returns a default-constructed
// CellValue.
CellValue fnIfError(const FunctionArgs&, const EvalContext&);
// AND and OR stop at the first argument that settles the answer, so an error in a later argument
// never shows. With no arguments, AND gives TRUE and OR gives FALSE.
CellValue fnAnd(const FunctionArgs&, const EvalContext&);
CellValue fnOr(const FunctionArgs&, const EvalContext&);
// Reads its single argument through toBoolean and inverts it.
CellValue fnNot(const FunctionArgs&, const EvalContext&);

// math
CellValue fnSum(const FunctionArgs&, const EvalContext&);
CellValue fnSumIf(const FunctionArgs&, const EvalContext&);
CellValue fnAbs(const FunctionArgs&, const EvalContext&);
CellValue fnRound(const FunctionArgs&, const EvalContext&);
CellValue fnColorFunction(const FunctionArgs&, const EvalContext&);

// statistical
CellValue fnCount(const FunctionArgs&, const EvalContext&);
CellValue fnCountA(const FunctionArgs&, const EvalContext&);
CellValue fnCountIf(const FunctionArgs&, const EvalContext&);
CellValue fnAverage(const FunctionArgs&, const EvalContext&);
CellValue fnMax(const FunctionArgs&, const EvalContext&);
CellValue fnMin(const FunctionArgs&, const EvalContext&);

// text
CellValue fnLeft(const FunctionArgs&, const EvalContext&);
CellValue fnRight(const FunctionArgs&, const EvalContext&);
CellValue fnLen(const FunctionArgs&, const EvalContext&);
CellValue fnFind(const FunctionArgs&, const EvalContext&);
CellValue fnSearch(const FunctionArgs&, const EvalContext&);
CellValue fnT(const FunctionArgs&, const EvalContext&);

// information
CellValue fnCell(const FunctionArgs&, const EvalContext&);
// Anything toNumber cannot read as a number, including an error value held in a cell, gives 0. An
// argument whose evaluation throws still fails.
CellValue fnN(const FunctionArgs&, const EvalContext&);

// logical and information (new)
CellValue fnTrue(const FunctionArgs&, const EvalContext&);
CellValue fnFalse(const FunctionArgs&, const EvalContext&);
// Reads no arguments and always fails with #N/A.
CellValue fnNa(const FunctionArgs&, const EvalContext&);
// Only #N/A selects the second argument; any other error is raised again unchanged.
CellValue fnIfNa(const FunctionArgs&, const EvalContext&);
// Reads its arguments as (test, value) pairs and returns the value of the first true test. An odd
// trailing argument is never read, and #N/A results when no test holds.
CellValue fnIfs(const FunctionArgs&, const EvalContext&);
// A case matches only when it has the same kind as the subject and compares equal, so the number 1
// does not match the text "1". A leftover last argument is the default.
CellValue fnSwitch(const FunctionArgs&, const EvalContext&);
// TRUE when an odd number of the boolean and numeric values read true; text and blanks are skipped
// and an error value fails the call.
CellValue fnXor(const FunctionArgs&, const EvalContext&);
// The IS functions evaluate their argument with a thrown formula error captured as a value, so
// they answer TRUE or FALSE instead of passing the error on.
CellValue fnIsBlank(const FunctionArgs&, const EvalContext&);
CellValue fnIsError(const FunctionArgs&, const EvalContext&);
// ISERR is ISERROR with #N/A excluded.
CellValue fnIsErr(const FunctionArgs&, const EvalContext&);
CellValue fnIsNa(const FunctionArgs&, const EvalContext&);
CellValue fnIsNumber(const FunctionArgs&, const EvalContext&);
CellValue fnIsText(const FunctionArgs&, const EvalContext&);
// Everything that is not text counts here: blanks, numbers, booleans and errors.
CellValue fnIsNonText(const FunctionArgs&, const EvalContext&);
CellValue fnIsLogical(const FunctionArgs&, const EvalContext&);
// ISEVEN and ISODD truncate toward zero before testing, so -3.7 is tested as -3, which is odd.
CellValue fnIsEven(const FunctionArgs&, const EvalContext&);
CellValue fnIsOdd(const FunctionArgs&, const EvalContext&);
// Decided from the node's kind alone; the argument is never evaluated.
CellValue fnIsRef(const FunctionArgs&, const EvalContext&);
// Numbers the seven errors 1 to 7 in the order #NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!,
// #N/A. A value that is not an error, or an error outside that list, gives #N/A.
CellValue fnErrorType(const FunctionArgs&, const EvalContext&);
// Returns 64 for a range of more than one cell without evaluating it. Otherwise it returns 2 for
// text, 4 for a boolean, 16 for an error, and 1 for anything else, blanks included.
CellValue fnType(const FunctionArgs&, const EvalContext&);

// maths (new)
CellValue fnSin(const FunctionArgs&, const EvalContext&);
CellValue fnCos(const FunctionArgs&, const EvalContext&);
CellValue fnTan(const FunctionArgs&, const EvalContext&);
CellValue fnAsin(const FunctionArgs&, const EvalContext&);
CellValue fnAcos(const FunctionArgs&, const EvalContext&);
CellValue fnAtan(const FunctionArgs&, const EvalContext&);
CellValue fnAtan2(const FunctionArgs&, const EvalContext&);
CellValue fnPi(const FunctionArgs&, const EvalContext&);
CellValue fnSqrt(const FunctionArgs&, const EvalContext&);
CellValue fnExp(const FunctionArgs&, const EvalContext&);
CellValue fnLn(const FunctionArgs&, const EvalContext&);
CellValue fnLog(const FunctionArgs&, const EvalContext&);
CellValue fnLog10(const FunctionArgs&, const EvalContext&);
CellValue fnPower(const FunctionArgs&, const EvalContext&);
CellValue fnInt(const FunctionArgs&, const EvalContext&);
CellValue fnTrunc(const FunctionArgs&, const EvalContext&);
CellValue fnMod(const FunctionArgs&, const EvalContext&);
CellValue fnQuotient(const FunctionArgs&, const EvalContext&);
CellValue fnRoundUp(const FunctionArgs&, const EvalContext&);
CellValue fnRoundDown(const FunctionArgs&, const EvalContext&);
CellValue fnMRound(const FunctionArgs&, const EvalContext&);
CellValue fnCeiling(const FunctionArgs&, const EvalContext&);
CellValue fnFloor(const FunctionArgs&, const EvalContext&);
CellValue fnCeilingMath(const FunctionArgs&, const EvalContext&);
CellValue fnFloorMath(const FunctionArgs&, const EvalContext&);
CellValue fnEven(const FunctionArgs&, const EvalContext&);
CellValue fnOdd(const FunctionArgs&, const EvalContext&);
CellValue fnSign(const FunctionArgs&, const EvalContext&);
CellValue fnRadians(const FunctionArgs&, const EvalContext&);
CellValue fnDegrees(const FunctionArgs&, const EvalContext&);
CellValue fnFact(const FunctionArgs&, const EvalContext&);
CellValue fnCombin(const FunctionArgs&, const EvalContext&);
CellValue fnGcd(const FunctionArgs&, const EvalContext&);
CellValue fnLcm(const FunctionArgs&, const EvalContext&);
CellValue fnProduct(const FunctionArgs&, const EvalContext&);
CellValue fnSumSq(const FunctionArgs&, const EvalContext&);
CellValue fnSumProduct(const FunctionArgs&, const EvalContext&);
CellValue fnSumIfs(const FunctionArgs&, const EvalContext&);
CellValue fnCountIfs(const FunctionArgs&, const EvalContext&);
CellValue fnAverageIf(const FunctionArgs&, const EvalContext&);
CellValue fnAverageIfs(const FunctionArgs&, const EvalContext&);
CellValue fnMaxIfs(const FunctionArgs&, const EvalContext&);
CellValue fnMinIfs(const FunctionArgs&, const EvalContext&);
CellValue fnCountBlank(const FunctionArgs&, const EvalContext&);
CellValue fnSubtotal(const FunctionArgs&, const EvalContext&);
CellValue fnAggregate(const FunctionArgs&, const EvalContext&);
CellValue fnRand(const FunctionArgs&, const EvalContext&);
CellValue fnRandBetween(const FunctionArgs&, const EvalContext&);

// statistics (new)
CellValue fnMedian(const FunctionArgs&, const EvalContext&);
CellValue fnMode(const FunctionArgs&, const EvalContext&);
CellValue fnLarge(const FunctionArgs&, const EvalContext&);
CellValue fnSmall(const FunctionArgs&, const EvalContext&);
CellValue fnStdevS(const FunctionArgs&, const EvalContext&);
CellValue fnStdevP(const FunctionArgs&, const EvalContext&);
CellValue fnVarS(const FunctionArgs&, const EvalContext&);
CellValue fnVarP(const FunctionArgs&, const EvalContext&);
CellValue fnRank(const FunctionArgs&, const EvalContext&);
CellValue fnPercentile(const FunctionArgs&, const EvalContext&);
CellValue fnQuartile(const FunctionArgs&, const EvalContext&);
CellValue fnPercentileExc(const FunctionArgs&, const EvalContext&);
CellValue fnQuartileExc(const FunctionArgs&, const EvalContext&);
CellValue fnCorrel(const FunctionArgs&, const EvalContext&);
CellValue fnForecast(const FunctionArgs&, const EvalContext&);

// text (new)
CellValue fnConcat(const FunctionArgs&, const EvalContext&);
CellValue fnConcatenate(const FunctionArgs&, const EvalContext&);
CellValue fnTextJoin(const FunctionArgs&, const EvalContext&);
CellValue fnText(const FunctionArgs&, const EvalContext&);
CellValue fnValue(const FunctionArgs&, const EvalContext&);
CellValue fnMid(const FunctionArgs&, const EvalContext&);
CellValue fnUpper(const FunctionArgs&, const EvalContext&);
CellValue fnLower(const FunctionArgs&, const EvalContext&);
CellValue fnProper(const FunctionArgs&, const EvalContext&);
CellValue fnTrim(const FunctionArgs&, const EvalContext&);
CellValue fnClean(const FunctionArgs&, const EvalContext&);
CellValue fnSubstitute(const FunctionArgs&, const EvalContext&);
CellValue fnReplace(const FunctionArgs&, const EvalContext&);
CellValue fnRept(const FunctionArgs&, const EvalContext&);
CellValue fnExact(const FunctionArgs&, const EvalContext&);
CellValue fnChar(const FunctionArgs&, const EvalContext&);
CellValue fnCode(const FunctionArgs&, const EvalContext&);

// lookup and reference
CellValue fnVLookup(const FunctionArgs&, const EvalContext&);
// VLOOKUP and HLOOKUP share one search. An absent fourth argument means an approximate match on a
// sorted line, while a blank one means an exact match.
CellValue fnHLookup(const FunctionArgs&, const EvalContext&);
// Only the sign of the match type counts. A range that is more than one row and more than one
// column fails with #N/A.
CellValue fnMatch(const FunctionArgs&, const EvalContext&);
// The keys and the results must both be references. The results must be as long as the keys along
// the keys' direction, or the call gives #VALUE!.
CellValue fnXLookup(const FunctionArgs&, const EvalContext&);
// Missing indexes are 0. A single index into a one-row table picks along that row.
CellValue fnIndex(const FunctionArgs&, const EvalContext&);
// Truncates the index, then evaluates only the argument it selects; an index below 1 or past the
// last choice gives #VALUE!.
CellValue fnChoose(const FunctionArgs&, const EvalContext&);
// With no argument, ROW and COLUMN give the evaluating cell's own row or column. Otherwise they
// need a reference and give its top row or left column.
CellValue fnRow(const FunctionArgs&, const EvalContext&);
CellValue fnColumn(const FunctionArgs&, const EvalContext&);
// For a reference, ROWS and COLUMNS measure its rectangle without reading any cells; any other
// argument is evaluated as an array.
CellValue fnRows(const FunctionArgs&, const EvalContext&);
CellValue fnColumns(const FunctionArgs&, const EvalContext&);
// Gives the friendly name when one is given, else the link argument itself; nothing else is
// produced.
CellValue fnHyperlink(const FunctionArgs&, const EvalContext&);

// date and time
CellValue fnToday(const FunctionArgs&, const EvalContext&);
CellValue fnNow(const FunctionArgs&, const EvalContext&);
CellValue fnDate(const FunctionArgs&, const EvalContext&);
CellValue fnTime(const FunctionArgs&, const EvalContext&);
CellValue fnYear(const FunctionArgs&, const EvalContext&);
CellValue fnMonth(const FunctionArgs&, const EvalContext&);
CellValue fnDay(const FunctionArgs&, const EvalContext&);
CellValue fnHour(const FunctionArgs&, const EvalContext&);
CellValue fnMinute(const FunctionArgs&, const EvalContext&);
CellValue fnSecond(const FunctionArgs&, const EvalContext&);
CellValue fnWeekday(const FunctionArgs&, const EvalContext&);
CellValue fnEDate(const FunctionArgs&, const EvalContext&);
CellValue fnEOMonth(const FunctionArgs&, const EvalContext&);
CellValue fnDays(const FunctionArgs&, const EvalContext&);

// engineering
CellValue fnBin2Dec(const FunctionArgs&, const EvalContext&);
CellValue fnBin2Hex(const FunctionArgs&, const EvalContext&);
CellValue fnBin2Oct(const FunctionArgs&, const EvalContext&);
CellValue fnDec2Bin(const FunctionArgs&, const EvalContext&);
CellValue fnDec2Hex(const FunctionArgs&, const EvalContext&);
CellValue fnDec2Oct(const FunctionArgs&, const EvalContext&);
CellValue fnHex2Bin(const FunctionArgs&, const EvalContext&);
CellValue fnHex2Dec(const FunctionArgs&, const EvalContext&);
CellValue fnHex2Oct(const FunctionArgs&, const EvalContext&);
CellValue fnOct2Bin(const FunctionArgs&, const EvalContext&);
CellValue fnOct2Dec(const FunctionArgs&, const EvalContext&);
CellValue fnOct2Hex(const FunctionArgs&, const EvalContext&);
CellValue fnDelta(const FunctionArgs&, const EvalContext&);
CellValue fnGeStep(const FunctionArgs&, const EvalContext&);

// hyperbolic and paired sums
CellValue fnSinh(const FunctionArgs&, const EvalContext&);
CellValue fnCosh(const FunctionArgs&, const EvalContext&);
CellValue fnTanh(const FunctionArgs&, const EvalContext&);
CellValue fnAsinh(const FunctionArgs&, const EvalContext&);
CellValue fnAcosh(const FunctionArgs&, const EvalContext&);
CellValue fnAtanh(const FunctionArgs&, const EvalContext&);
CellValue fnSumX2MY2(const FunctionArgs&, const EvalContext&);
CellValue fnSumX2PY2(const FunctionArgs&, const EvalContext&);
CellValue fnSumXMY2(const FunctionArgs&, const EvalContext&);

// spread and the A aggregates
CellValue fnAveDev(const FunctionArgs&, const EvalContext&);
CellValue fnDevSq(const FunctionArgs&, const EvalContext&);
CellValue fnAverageA(const FunctionArgs&, const EvalContext&);
CellValue fnMaxA(const FunctionArgs&, const EvalContext&);
CellValue fnMinA(const FunctionArgs&, const EvalContext&);
CellValue fnCovarianceP(const FunctionArgs&, const EvalContext&);
CellValue fnCovarianceS(const FunctionArgs&, const EvalContext&);

// financial
CellValue fnFv(const FunctionArgs&, const EvalContext&);
CellValue fnPv(const FunctionArgs&, const EvalContext&);
CellValue fnPmt(const FunctionArgs&, const EvalContext&);
CellValue fnNper(const FunctionArgs&, const EvalContext&);
CellValue fnRate(const FunctionArgs&, const EvalContext&);
CellValue fnNpv(const FunctionArgs&, const EvalContext&);
CellValue fnIrr(const FunctionArgs&, const EvalContext&);

// text (more)
CellValue fnUnichar(const FunctionArgs&, const EvalContext&);
CellValue fnUnicode(const FunctionArgs&, const EvalContext&);
CellValue fnNumberValue(const FunctionArgs&, const EvalContext&);
CellValue fnFixed(const FunctionArgs&, const EvalContext&);
CellValue fnDollar(const FunctionArgs&, const EvalContext&);

// calendars
CellValue fnDateValue(const FunctionArgs&, const EvalContext&);
CellValue fnTimeValue(const FunctionArgs&, const EvalContext&);
CellValue fnIsoWeekNum(const FunctionArgs&, const EvalContext&);
CellValue fnWeekNum(const FunctionArgs&, const EvalContext&);
CellValue fnDateDif(const FunctionArgs&, const EvalContext&);
CellValue fnDays360(const FunctionArgs&, const EvalContext&);
CellValue fnYearFrac(const FunctionArgs&, const EvalContext&);
CellValue fnNetworkDays(const FunctionArgs&, const EvalContext&);
CellValue fnNetworkDaysIntl(const FunctionArgs&, const EvalContext&);
CellValue fnWorkday(const FunctionArgs&, const EvalContext&);
CellValue fnWorkdayIntl(const FunctionArgs&, const EvalContext&);

// distributions
CellValue fnBetaDist(const FunctionArgs&, const EvalContext&);
CellValue fnBetaDistCumulative(const FunctionArgs&, const EvalContext&);
CellValue fnBetaInv(const FunctionArgs&, const EvalContext&);
CellValue fnBinomDist(const FunctionArgs&, const EvalContext&);
CellValue fnBinomInv(const FunctionArgs&, const EvalContext&);
CellValue fnChiSqDist(const FunctionArgs&, const EvalContext&);
CellValue fnChiSqDistRt(const FunctionArgs&, const EvalContext&);
CellValue fnChiSqInv(const FunctionArgs&, const EvalContext&);
CellValue fnChiSqInvRt(const FunctionArgs&, const EvalContext&);
CellValue fnConfidenceNorm(const FunctionArgs&, const EvalContext&);
CellValue fnConfidenceT(const FunctionArgs&, const EvalContext&);
CellValue fnErf(const FunctionArgs&, const EvalContext&);
CellValue fnErfc(const FunctionArgs&, const EvalContext&);
CellValue fnExponDist(const FunctionArgs&, const EvalContext&);
CellValue fnFDist(const FunctionArgs&, const EvalContext&);
CellValue fnFDistRt(const FunctionArgs&, const EvalContext&);
CellValue fnFInv(const FunctionArgs&, const EvalContext&);
CellValue fnFInvRt(const FunctionArgs&, const EvalContext&);
CellValue fnFisher(const FunctionArgs&, const EvalContext&);
CellValue fnFisherInv(const FunctionArgs&, const EvalContext&);
CellValue fnGamma(const FunctionArgs&, const EvalContext&);
CellValue fnGammaDist(const FunctionArgs&, const EvalContext&);
CellValue fnGammaInv(const FunctionArgs&, const EvalContext&);
CellValue fnGammaLn(const FunctionArgs&, const EvalContext&);
CellValue fnGauss(const FunctionArgs&, const EvalContext&);
CellValue fnHypGeomDist(const FunctionArgs&, const EvalContext&);
CellValue fnLogNormDist(const FunctionArgs&, const EvalContext&);
CellValue fnLogNormInv(const FunctionArgs&, const EvalContext&);
CellValue fnNegBinomDist(const FunctionArgs&, const EvalContext&);
CellValue fnNormDist(const FunctionArgs&, const EvalContext&);
CellValue fnNormInv(const FunctionArgs&, const EvalContext&);
CellValue fnNormSDist(const FunctionArgs&, const EvalContext&);
CellValue fnNormSInv(const FunctionArgs&, const EvalContext&);
CellValue fnPhi(const FunctionArgs&, const EvalContext&);
CellValue fnPoissonDist(const FunctionArgs&, const EvalContext&);
CellValue fnStandardize(const FunctionArgs&, const EvalContext&);
CellValue fnTDist(const FunctionArgs&, const EvalContext&);
CellValue fnTDist2T(const FunctionArgs&, const EvalContext&);
CellValue fnTDistRt(const FunctionArgs&, const EvalContext&);
CellValue fnTDistTails(const FunctionArgs&, const EvalContext&);
CellValue fnTInv(const FunctionArgs&, const EvalContext&);
CellValue fnTInv2T(const FunctionArgs&, const EvalContext&);
CellValue fnWeibullDist(const FunctionArgs&, const EvalContext&);

// lookup (more) and references made at run time
CellValue fnXMatch(const FunctionArgs&, const EvalContext&);
// Always searches by approximate match, down the first column when the table has at least as many
// rows as columns.
CellValue fnLookup(const FunctionArgs&, const EvalContext&);
CellValue fnAddress(const FunctionArgs&, const EvalContext&);
CellValue fnTranspose(const FunctionArgs&, const EvalContext&);
CellValue fnOffset(const FunctionArgs&, const EvalContext&);
CellValue fnIndirect(const FunctionArgs&, const EvalContext&);
// These two are the only declarations here that give back a node instead of a CellValue.
NodePtr refOffset(const FunctionArgs&, const EvalContext&);
NodePtr refIndirect(const FunctionArgs&, const EvalContext&);

// ranks and hypothesis tests
CellValue fnRankAvg(const FunctionArgs&, const EvalContext&);
CellValue fnPercentRankInc(const FunctionArgs&, const EvalContext&);
CellValue fnPercentRankExc(const FunctionArgs&, const EvalContext&);
CellValue fnZTest(const FunctionArgs&, const EvalContext&);
CellValue fnTTest(const FunctionArgs&, const EvalContext&);
CellValue fnFTest(const FunctionArgs&, const EvalContext&);
CellValue fnChiSqTest(const FunctionArgs&, const EvalContext&);

// database
CellValue fnDSum(const FunctionArgs&, const EvalContext&);
CellValue fnDCount(const FunctionArgs&, const EvalContext&);
CellValue fnDCountA(const FunctionArgs&, const EvalContext&);
CellValue fnDAverage(const FunctionArgs&, const EvalContext&);
CellValue fnDMax(const FunctionArgs&, const EvalContext&);
CellValue fnDMin(const FunctionArgs&, const EvalContext&);
CellValue fnDProduct(const FunctionArgs&, const EvalContext&);
CellValue fnDGet(const FunctionArgs&, const EvalContext&);
CellValue fnDStdev(const FunctionArgs&, const EvalContext&);
CellValue fnDStdevP(const FunctionArgs&, const EvalContext&);
CellValue fnDVar(const FunctionArgs&, const EvalContext&);
CellValue fnDVarP(const FunctionArgs&, const EvalContext&);

}  // namespace qz::fn
