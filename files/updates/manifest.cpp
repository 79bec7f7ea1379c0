/*
 * Reads the update server's release manifest from JSON into a Manifest and writes a Manifest back
 * out as JSON. Reading checks each field's JSON type and requires a version that parses as a
 * semantic version. Signatures are base64 in the JSON but decoded in memory, so parsing decodes
 * them and writing encodes them again. currentPlatform builds the key that selects this build's
 * entry in the platforms map.
 */
#include "files/updates/manifest.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "files/updates/version.h"

namespace qz::updates {

namespace {

using nlohmann::json;

// A missing field and a JSON null are treated the same way: a required field throws, and an
// optional one reads as empty text. Any value that is present but not a string throws.
std::string text(const json& object, const char* field, bool required) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null()) {
        if (required) throw ManifestError(std::string("The release manifest has no \"") + field + "\".");
        return {};
    }
    if (!it->is_string()) throw ManifestError(std::string("The release manifest's \"") + field + "\" is not text.");
    return it->get<std::string>();
}

std::string toBase64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string fromBase64(const std::string& text, const std::string& platform) {
    // Decoded output is never longer than the text, so a buffer of that size is enough. Spaces and
    // line breaks inside the text are skipped, and the result is cut to the decoded size.
    std::vector<unsigned char> out(text.size());
    std::size_t size = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw ManifestError("The release manifest's signature for " + platform + " is not base64 text.");
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

Manifest parseManifest(std::string_view source) {
    // With exceptions off, invalid JSON parses to a discarded value. That value is not an object,
    // so it gets the same error as valid JSON of the wrong shape.
    const json root = json::parse(source, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) throw ManifestError("The release manifest is not a JSON object.");
    Manifest m;
    m.version = text(root, "version", true);
    // Comparing the version with itself returns nothing only when the text does not parse, so this
    // line only checks the format.
    if (!compareVersions(m.version, m.version)) throw ManifestError("The release manifest's version is not a version.");
    m.notes = text(root, "notes", false);
    m.date = text(root, "pub_date", false);
    const auto platforms = root.find("platforms");
    if (platforms == root.end() || !platforms->is_object())
        throw ManifestError("The release manifest lists no platforms.");
    for (const auto& [name, entry] : platforms->items()) {
        if (!entry.is_object()) throw ManifestError("The release manifest's entry for " + name + " is not an object.");
        // Every platform entry needs both a url and a signature. A signature that is not base64
        // throws an error naming the platform.
        m.platforms[name] = {text(entry, "url", true), fromBase64(text(entry, "signature", true), name)};
    }
    return m;
}

std::string manifestJson(const Manifest& m) {
    json platforms = json::object();
    for (const auto& [name, p] : m.platforms) platforms[name] = {{"url", p.url}, {"signature", toBase64(p.signature)}};
    // Notes and pub_date are always written, as empty strings when unset. The pretty-printed text
    // ends with a newline.
    json root = {{"version", m.version}, {"notes", m.notes}, {"pub_date", m.date}, {"platforms", platforms}};
    return root.dump(2) + "\n";
}

std::string currentPlatform() {
#if defined(__APPLE__)
    const char* os = "darwin";
#elif defined(_WIN32)
    const char* os = "windows";
#else
    const char* os = "linux";
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
    const char* arch = "aarch64";
#else
    const char* arch = "x86_64";
#endif
    return std::string(os) + "-" + arch;
}

}  // namespace qz::updates
