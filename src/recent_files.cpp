/*
 * Reads and writes the recent-documents JSON file. get_recent_files reads the file, and a missing
 * file counts as an empty list. parseRecentFiles checks the text record by record and reports any
 * problem as a HostError with a line and column. positionAt turns a byte offset into that line and
 * column, and elementEnds supplies each array element's end so that a bad record is reported where
 * it ends. add_recent_file reads the list, puts the path at the front, trims the list to
 * kRecentFilesMax and rewrites the file atomically through serializeRecentFiles.
 */
#include "src/recent_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <nlohmann/json.hpp>

#include "src/app_data.h"
#include "src/host_files.h"

namespace qz::host {

namespace {

using nlohmann::json;

struct Position {
    int line = 1;
    int column = 0;
};

// Line and column (1-based line, column counted in bytes on that line) after `offset` bytes.
Position positionAt(const std::string& text, std::size_t offset) {
    Position pos;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            pos.column = 0;
        } else {
            ++pos.column;
        }
    }
    return pos;
}

// Every failure in parsing ends here as "<what> at line L column C".
[[noreturn]] void fail(const std::string& what, const std::string& text, std::size_t offset) {
    const Position p = positionAt(text, offset);
    throw HostError(QString::fromStdString(what + " at line " + std::to_string(p.line) + " column " +
                                           std::to_string(p.column)));
}

// End offsets of the top-level array's elements in syntactically valid JSON,
// so a bad record can be reported where it ends, as a streaming parser would.
std::vector<std::size_t> elementEnds(const std::string& text) {
    // Tracks bracket depth outside strings; a backslash skips the escaped character, so \" does
    // not end a string. At depth 1, each comma ends an element, and the closing bracket ends the
    // last one unless the array is empty. Each end is moved back over whitespace, so "[1 , 2]"
    // gives ends 2 and 6.
    std::vector<std::size_t> ends;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') {
            if (depth == 1) {
                // end of the last element: the last non-space before the closing bracket
                std::size_t j = i;
                while (j > 0 && std::isspace(static_cast<unsigned char>(text[j - 1]))) --j;
                if (text[j - 1] != '[') ends.push_back(j);
            }
            --depth;
        } else if (c == ',' && depth == 1) {
            std::size_t j = i;
            while (j > 0 && std::isspace(static_cast<unsigned char>(text[j - 1]))) --j;
            ends.push_back(j);
        }
    }
    return ends;
}

// Both integer kinds, signed and unsigned, fall to the default.
const char* kindName(const json& v) {
    switch (v.type()) {
        case json::value_t::object: return "map";
        case json::value_t::array: return "sequence";
        case json::value_t::string: return "string";
        case json::value_t::boolean: return "boolean";
        case json::value_t::null: return "null";
        case json::value_t::number_float: return "floating point";
        default: return "integer";
    }
}

}  // namespace

// "/a/b/" gives "b" and "/a/b/." gives "b". "/" and "/a/.." have no usable last part, so they come
// back unchanged.
QString recentFileName(const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
    parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
#endif
    // "." parts do not name anything; a path ending in ".." has no last component.
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty() || parts.last() == QLatin1String("..")) return path;
    return parts.last();
}

QList<RecentFile> parseRecentFiles(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // nlohmann's message carries its own prefix; keep the description after it.
        std::string what = e.what();
        // The prefix is cut only when the message starts with it. e.byte gives the offset that is
        // turned into the line and column.
        if (auto colon = what.find(": "); colon != std::string::npos && what.rfind("[json.exception", 0) == 0)
            what = what.substr(colon + 2);
        fail(what, text, e.byte);
    }
    if (!doc.is_array()) {
        std::size_t end = text.size();
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        fail(std::string("invalid type: ") + kindName(doc) + ", expected a sequence", text, end);
    }
    const std::vector<std::size_t> ends = elementEnds(text);
    QList<RecentFile> list;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const json& item = doc[i];
        // Ends should pair one to one with the parsed elements. When there is no end for an
        // element, the report falls back to the end of the text.
        const std::size_t end = i < ends.size() ? ends[i] : text.size();
        if (!item.is_object())
            fail(std::string("invalid type: ") + kindName(item) + ", expected struct RecentFile", text, end);
        RecentFile rf;
        // Both keys must be present and must be strings; extra keys are ignored. "path" is checked
        // first, so a record missing both keys reports path.
        for (const char* key : {"path", "name"}) {
            auto it = item.find(key);
            if (it == item.end()) fail(std::string("missing field `") + key + "`", text, end);
            if (!it->is_string())
                fail(std::string("invalid type: ") + kindName(*it) + ", expected a string", text, end);
            (std::string(key) == "path" ? rf.path : rf.name) = QString::fromStdString(it->get<std::string>());
        }
        // Duplicate paths in the stored file are kept as they are; only add_recent_file removes
        // them.
        list.push_back(rf);
    }
    return list;
}

// Builds a json array so that dump() escapes each string, then formats the text by hand. One entry
// comes out as "[\n  {\n    \"path\": \"/a\",\n    \"name\": \"a\"\n  }\n]".
std::string serializeRecentFiles(const QList<RecentFile>& list) {
    json arr = json::array();
    for (const RecentFile& rf : list) {
        json o = json::object();
        o["path"] = rf.path.toStdString();
        o["name"] = rf.name.toStdString();
        arr.push_back(std::move(o));
    }
    if (arr.empty()) return "[]";
    // Keys in record order (path, then name) rather than sorted.
    std::string out = "[\n";
    for (std::size_t i = 0; i < arr.size(); ++i) {
        out += "  {\n    \"path\": " + arr[i]["path"].dump() + ",\n    \"name\": " + arr[i]["name"].dump() + "\n  }";
        out += i + 1 < arr.size() ? ",\n" : "\n";
    }
    out += "]";
    return out;
}

QList<RecentFile> get_recent_files(const QString& dataDir) {
    const QString file = QDir(dataDir).filePath(QString::fromLatin1(kRecentFilesName));
    // A missing file is an empty list. An open or read failure throws with Qt's message.
    if (!QFileInfo::exists(file)) return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw HostError(f.errorString());
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) throw HostError(f.errorString());
    return parseRecentFiles(data.toStdString());
}

QList<RecentFile> add_recent_file(const QString& dataDir, const QString& path) {
    RecentFile entry{path, recentFileName(path)};
    // If the stored file cannot be read or parsed, this throws before anything is written, so the
    // file stays as it was.
    QList<RecentFile> list = get_recent_files(dataDir);
    // An exact string match on path moves an existing entry to the front instead of adding a copy.
    // With 12 entries and a new path, the list reaches 13 and the oldest entry is dropped.
    list.removeIf([&](const RecentFile& rf) { return rf.path == path; });
    list.prepend(entry);
    while (list.size() > kRecentFilesMax) list.removeLast();
    ensureFolder(dataDir);
    const QString file = QDir(dataDir).filePath(QString::fromLatin1(kRecentFilesName));
    if (auto reason = writeFileAtomically(file, QByteArray::fromStdString(serializeRecentFiles(list))))
        throw HostError(*reason);
    return list;
}

}  // namespace qz::host
