#include "TempDir.h"

#include "Base64.h"
#include "SignatureError.h"
#include "TPublicKey.h"
#include "TSignature.h"
#include "TSigningKey.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {

TSigningKey NewKey() {
    SignatureError error = SignatureError::kLibrary;
    auto key = TSigningKey::Generate(error);
    EXPECT_EQ(error, SignatureError::kNone);
    return std::move(*key);
}

TSignature SignOf(const TSigningKey& key, const fs::path& file) {
    std::optional<TSignature> signature;
    EXPECT_EQ(key.SignFile(file, signature), SignatureError::kNone);
    return signature.value_or(TSignature(TSignature::Bytes{}));
}

TEST(SignatureText, ReadsOneLineOfBase64OfSixtyFourBytes) {
    TSignature::Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(255 - i * 3);
    const std::string text = TSignature(bytes).Text();
    ASSERT_EQ(text.size(), 89u);
    EXPECT_EQ(text.back(), '\n');
    const std::string line = text.substr(0, 88);
    for (const std::string& form : {text, line, line + "\r\n"}) {
        const auto parsed = TSignature::Parse(form);
        ASSERT_TRUE(parsed) << form;
        EXPECT_EQ(parsed->Data(), bytes);
    }
    const std::string other = line.substr(0, 85) + "B==";
    const std::string rejected[] = {
        "",
        "\n",
        line.substr(0, 60), // truncated
        line.substr(0, 87), // one character short
        line + "A",         // one too many
        line.substr(0, 86), // padding dropped
        line + "\n\n",      // a second line
        line + " ",         // trailing blank
        " " + line,         // leading blank
        line.substr(0, 40) + "\n" + line.substr(40, 48),
        line.substr(0, 10) + "*" + line.substr(11),  // outside the alphabet
        other,                                       // stray bits in the last character
        Base64::Encode(std::string(63, 'x')) + "\n", // 63 bytes
        Base64::Encode(std::string(65, 'x')) + "\n", // 65 bytes
        line + std::string(300, 'A'),
    };
    for (const std::string& bad : rejected)
        EXPECT_FALSE(TSignature::Parse(bad)) << bad;
}

TEST(SignatureText, PublicKeysAreTheCanonicalBase64OfThirtyTwoBytes) {
    const TSigningKey key = NewKey();
    const std::string text = key.PublicKey().Base64();
    ASSERT_EQ(text.size(), 44u);
    EXPECT_EQ(TPublicKey::FromBase64(text), key.PublicKey());
    EXPECT_EQ(TPublicKey::FromBase64(text + "\n"), key.PublicKey());
    for (const std::string& bad : {std::string(), text.substr(0, 43), text + "=",
                                   text.substr(0, 42) + "B=", Base64::Encode(std::string(31, 'k')),
                                   Base64::Encode(std::string(33, 'k'))})
        EXPECT_FALSE(TPublicKey::FromBase64(bad)) << bad;
}

TEST(Signature, VerifiesOverTheWholeFileAndNothingElse) {
    const TempDir dir;
    const std::string bytes = Pattern(3 * 65536 + 777); // several read blocks and a partial one
    WriteFile(dir / "p.cab", bytes);
    const TSigningKey key = NewKey();
    const TSignature signature = SignOf(key, dir / "p.cab");
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "p.cab", signature), SignatureError::kNone);

    // One byte changed anywhere, in the last block too, or one byte more or less.
    for (std::size_t at : {std::size_t{0}, std::size_t{65536}, bytes.size() - 1}) {
        std::string changed = bytes;
        changed[at] ^= 1;
        WriteFile(dir / "changed.cab", changed);
        EXPECT_EQ(key.PublicKey().VerifyFile(dir / "changed.cab", signature), SignatureError::kMismatch)
            << at;
    }
    WriteFile(dir / "short.cab", bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "short.cab", signature), SignatureError::kMismatch);
    WriteFile(dir / "long.cab", bytes + "x");
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "long.cab", signature), SignatureError::kMismatch);

    // Another key, and a signature with one bit flipped.
    EXPECT_EQ(NewKey().PublicKey().VerifyFile(dir / "p.cab", signature), SignatureError::kMismatch);
    TSignature::Bytes flipped = signature.Data();
    flipped[10] ^= 0x40;
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "p.cab", TSignature(flipped)), SignatureError::kMismatch);
    // A "key" that is no point of the curve verifies nothing.
    TPublicKey::Bytes junk{};
    junk.fill(0xff);
    EXPECT_NE(TPublicKey(junk).VerifyFile(dir / "p.cab", signature), SignatureError::kNone);

    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "missing.cab", signature), SignatureError::kCannotRead);
    EXPECT_EQ(key.PublicKey().VerifyFile(dir.Path(), signature), SignatureError::kCannotRead);
    std::optional<TSignature> none;
    EXPECT_EQ(key.SignFile(dir / "missing.cab", none), SignatureError::kCannotRead);
    EXPECT_FALSE(none);

    // An empty file has a signature of its own.
    WriteFile(dir / "empty.cab", "");
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "empty.cab", SignOf(key, dir / "empty.cab")),
              SignatureError::kNone);
}

// The signed message is the SHA-512 digest, so the openssl tool checks our
// signatures and we check its: the scheme stays what the release notes say.
TEST(Signature, AgreesWithTheOpensslTool) {
    const TempDir dir;
    WriteFile(dir / "p.cab", Pattern(100000));
    const TSigningKey key = NewKey();
    ASSERT_EQ(key.Save(dir / "key.pem"), SignatureError::kNone);
    WriteFile(dir / "ours.sig",
              std::string(reinterpret_cast<const char*>(SignOf(key, dir / "p.cab").Data().data()),
                          TSignature::kSize));
    const std::string d = dir.Path().string();
    const std::string script =
        "cd '" + d +
        "' && openssl dgst -sha512 -binary p.cab > digest && "
        "openssl pkey -in key.pem -pubout -out pub.pem && "
        "openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in digest -sigfile ours.sig "
        "&& openssl pkeyutl -sign -inkey key.pem -rawin -in digest -out theirs.sig";
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0)
        << "openssl disagrees or is missing";
    const std::string theirs = ReadFile(dir / "theirs.sig");
    ASSERT_EQ(theirs.size(), TSignature::kSize);
    const auto parsed = TSignature::Parse(Base64::Encode(theirs));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(key.PublicKey().VerifyFile(dir / "p.cab", *parsed), SignatureError::kNone);
}

TEST(SigningKey, SavesPrivatelyLoadsBackAndNeverOverwrites) {
    const TempDir dir;
    const TSigningKey key = NewKey();
    ASSERT_EQ(key.Save(dir / "key.pem"), SignatureError::kNone);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "key.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string saved = ReadFile(dir / "key.pem");
    EXPECT_EQ(NewKey().Save(dir / "key.pem"), SignatureError::kCannotWrite);
    EXPECT_EQ(ReadFile(dir / "key.pem"), saved);

    SignatureError error = SignatureError::kLibrary;
    const auto loaded = TSigningKey::Load(dir / "key.pem", error);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->PublicKey(), key.PublicKey());

    EXPECT_FALSE(TSigningKey::Load(dir / "none.pem", error));
    EXPECT_EQ(error, SignatureError::kCannotRead);
    WriteFile(dir / "junk.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_FALSE(TSigningKey::Load(dir / "junk.pem", error));
    EXPECT_EQ(error, SignatureError::kBadKey);
    const std::string rsa = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" +
                            (dir / "rsa.pem").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(rsa.c_str()), 0);
    EXPECT_FALSE(TSigningKey::Load(dir / "rsa.pem", error));
    EXPECT_EQ(error, SignatureError::kBadKey);
}

} // namespace
