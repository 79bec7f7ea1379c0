// The cryptography of encrypted settings sync: known answers for the key and
// the encoding, and boxes that open only with their key and associated data.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "services/sync/vault_crypto.h"

namespace qz::sync {
namespace {

std::string hex(const VaultKey& key) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : key) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

TEST(VaultCrypto, Base64urlWithoutPadding) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff\xbf", "-_-_"},
        {std::string("\0\x10\x83", 3), "ABCD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64url(c.bytes), c.text);
        EXPECT_EQ(fromBase64url(c.text), c.bytes);
    }
    EXPECT_EQ(fromBase64url("Zm8="), "fo");  // padding tolerated on input
    for (const char* bad : {"Z", "Zm9v!", "Zm+v", "Zm/v"}) EXPECT_EQ(fromBase64url(bad), std::nullopt) << bad;
    EXPECT_EQ(base64url(randomBytes(48)).size(), 64u);
    EXPECT_EQ(base64url(randomBytes(32)).size(), 43u);
    EXPECT_EQ(base64url(randomBytes(16)).size(), 22u);
}

TEST(VaultCrypto, KeyIsPbkdf2Sha256OverTheNfkcPassphrase) {
    // RFC 7914's PBKDF2-HMAC-SHA256 vector ("passwd", "salt", 1 iteration).
    EXPECT_EQ(hex(deriveVaultKey("passwd", "salt", 1)), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // The same passphrase typed in another Unicode form gives the same key:
    // "ﬁ" (U+FB01) and "é" as e + combining acute normalise to "fi" and "é".
    const std::string salt = "0123456789abcdef";
    EXPECT_EQ(deriveVaultKey("\xEF\xAC\x81" "ancé", salt, 1000), deriveVaultKey("fiance\xCC\x81", salt, 1000));
    EXPECT_NE(deriveVaultKey("fiancé", salt, 1000), deriveVaultKey("fiancé", salt, 1001));
    EXPECT_NE(deriveVaultKey("fiancé", salt, 1000), deriveVaultKey("fiancé", "another salt....", 1000));
    EXPECT_THROW(deriveVaultKey("x", salt, 0), std::runtime_error);
}

TEST(VaultCrypto, BoxesOpenOnlyWithTheirKeyAndAssociatedData) {
    const VaultKey key = deriveVaultKey("correct horse battery", "salt-salt-salt-s", 1000);
    const VaultKey other = deriveVaultKey("wrong horse battery", "salt-salt-salt-s", 1000);
    const std::string ad = settingsAssociatedData("user-1", "qz-grid");
    EXPECT_EQ(ad, "user-1|qz-grid");
    EXPECT_EQ(checkAssociatedData("user-1"), "check|user-1");

    const std::string plain = R"({"prefs":{"cellvane.palette":"valtrix"},"changedAt":1765966800000})";
    const Box box = seal(key, plain, ad);
    EXPECT_EQ(fromBase64url(box.iv)->size(), 12u);
    EXPECT_EQ(fromBase64url(box.ct)->size(), plain.size() + 16);
    EXPECT_EQ(open(key, box, ad), plain);
    EXPECT_NE(seal(key, plain, ad).iv, box.iv);  // a fresh IV every time

    Box altered = box;
    altered.ct[3] = altered.ct[3] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        VaultKey key;
        Box box;
        std::string ad;
    } cases[] = {
        {"another key", other, box, ad},
        {"another user", key, box, settingsAssociatedData("user-2", "qz-grid")},
        {"another app", key, box, settingsAssociatedData("user-1", "qz-show")},
        {"altered ciphertext", key, altered, ad},
        {"short box", key, Box{box.iv, "AAAA"}, ad},
        {"bad iv", key, Box{"AAAA", box.ct}, ad},
        {"not base64url", key, Box{box.iv, "%%%%"}, ad},
    };
    for (const Case& c : cases) EXPECT_EQ(open(c.key, c.box, c.ad), std::nullopt) << c.name;

    // The empty text seals and opens too.
    EXPECT_EQ(open(key, seal(key, "", ad), ad), "");
}

}  // namespace
}  // namespace qz::sync
