#include "TempDir.h"

#include "FileDigest.h"
#include "ReleaseJump.h"
#include "SignatureError.h"
#include "TReleaseStatement.h"
#include "TSigningKey.h"
#include "UtcTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {

TSigningKey NewKey() {
    SignatureError error = SignatureError::kLibrary;
    auto key = TSigningKey::Generate(error);
    EXPECT_EQ(error, SignatureError::kNone);
    return std::move(*key);
}

TReleaseStatement::TFacts Facts() {
    TReleaseStatement::TFacts facts;
    facts.product = "Quorvel";
    facts.release = 7;
    facts.size = 3000342;
    for (std::size_t i = 0; i < facts.sha512.size(); ++i)
        facts.sha512[i] = static_cast<unsigned char>(i * 37);
    facts.expires = *UtcTime::Parse("2030-02-14T10:00:00Z");
    return facts;
}

TReleaseStatement Make(const TSigningKey& key, const TReleaseStatement::TFacts& facts = Facts()) {
    SignatureError error = SignatureError::kLibrary;
    auto statement = TReleaseStatement::Make(facts, key, error);
    EXPECT_EQ(error, SignatureError::kNone);
    return std::move(statement.value());
}

// Replaces the first occurrence of from in text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ReleaseStatement, HasExactlyOneText) {
    const TSigningKey key = NewKey();
    const std::string text = Make(key).Text();
    const std::string hex = TSha512::Hex(Facts().sha512);
    ASSERT_EQ(text.substr(0, text.find("signature ")),
              "quorvel-release 1\nproduct Quorvel\nrelease 7\nsize 3000342\n"
              "sha512 " +
                  hex + "\nexpires 2030-02-14T10:00:00Z\n");
    const auto parsed = TReleaseStatement::Parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Facts(), Facts());
    EXPECT_EQ(parsed->Text(), text);

    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(c));
    const std::string signatureLine = text.substr(text.find("signature "));
    const std::vector<std::string> rejected = {
        "",
        text.substr(0, text.size() - 1),                          // no last line end
        Replaced(text, "\n", "\r\n"),                             // CR
        Replaced(text, "quorvel-release 1", "quorvel-release 2"), // a later format
        Replaced(text, "release 7\n", "release 07\n"),            // leading zero
        Replaced(text, "release 7\n", "release 0\n"),             // release 0
        Replaced(text, "release 7\n", "release +7\n"),
        Replaced(text, "release 7\n", "release 18446744073709551616\n"), // 2^64
        Replaced(text, "size 3000342", "size 9223372036854775808"),      // beyond a file's size
        Replaced(text, "release 7\n", "release 7\nrelease 8\n"),         // repeated
        Replaced(text, "release 7\n", "channel beta\nrelease 7\n"),      // unknown
        Replaced(text, "product Quorvel\nrelease 7\n", "release 7\nproduct Quorvel\n"), // order
        Replaced(text, "product Quorvel", "product Quorvel "),                          // trailing blank
        Replaced(text, "product Quorvel", "product  Quorvel"),                          // double separator
        Replaced(text, "product Quorvel", "Product Quorvel"),
        Replaced(text, "product Quorvel", "product Quor/vel"),
        Replaced(text, "product Quorvel", "product " + std::string(65, 'Q')),
        Replaced(text, hex, upper), // hex has one case
        Replaced(text, hex, hex.substr(2)),
        Replaced(text, "2030-02-14T10:00:00Z", "2030-02-30T10:00:00Z"), // no such day
        Replaced(text, "2030-02-14T10:00:00Z", "2030-02-14T24:00:00Z"),
        Replaced(text, "2030-02-14T10:00:00Z", "2030-02-14 10:00:00Z"),
        Replaced(text, "2030-02-14T10:00:00Z", "2030-02-14T10:00:00+01:00"),
        Replaced(text, "2030-02-14T10:00:00Z", "1969-12-31T23:59:59Z"),
        text.substr(0, text.find("signature ")), // unsigned
        Replaced(text, signatureLine, "signature " + signatureLine.substr(10, 40) + "\n"),
        text + "\n", // anything after
        text + signatureLine,
        text + std::string(2000, '#'),
    };
    for (const std::string& bad : rejected)
        EXPECT_FALSE(TReleaseStatement::Parse(bad)) << bad;

    EXPECT_EQ(UtcTime::Format(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(UtcTime::Parse("2028-02-29T23:59:59Z"), 1835481599);
    EXPECT_EQ(UtcTime::Format(1835481599), "2028-02-29T23:59:59Z");

    // Facts no text can carry are refused when making one, too.
    auto blank = Facts(), zero = Facts(), late = Facts();
    blank.product = " Quorvel";
    zero.release = 0;
    late.expires = *UtcTime::Parse("9999-12-31T23:59:59Z") + 1;
    for (const auto& facts : {blank, zero, late}) {
        SignatureError error = SignatureError::kLibrary;
        EXPECT_FALSE(TReleaseStatement::Make(facts, key, error));
        EXPECT_EQ(error, SignatureError::kBadStatement);
    }
}

TEST(ReleaseStatement, CountsWhenSignedByEitherKeyForTheProductAndNotExpired) {
    const TSigningKey current = NewKey(), next = NewKey(), stranger = NewKey();
    const std::vector<TPublicKey> keys = {current.PublicKey(), next.PublicKey()};
    const std::int64_t before = Facts().expires - 1;
    EXPECT_EQ(Make(current).Check(keys, "Quorvel", before), SignatureError::kNone);
    EXPECT_EQ(Make(next).Check(keys, "Quorvel", before), SignatureError::kNone);
    EXPECT_EQ(Make(next).Check(std::span(keys).first(1), "Quorvel", before), SignatureError::kMismatch);
    EXPECT_EQ(Make(stranger).Check(keys, "Quorvel", before), SignatureError::kMismatch);

    // Every signed byte counts: a statement whose release was raised keeps
    // its form but no longer verifies.
    const std::string text = Make(current).Text();
    const auto raised = TReleaseStatement::Parse(Replaced(text, "release 7\n", "release 8\n"));
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->Check(keys, "Quorvel", before), SignatureError::kMismatch);

    auto other = Facts();
    other.product = "Quorvel Pro";
    EXPECT_EQ(Make(current, other).Check(keys, "Quorvel", before), SignatureError::kOtherProduct);
    EXPECT_EQ(Make(current).Check(keys, "Quorvel", before + 1), SignatureError::kExpired);
    // A statement lasting far into the future would let a server replay it
    // for as long: at most 45 days ahead counts.
    const std::int64_t limit = 45 * 86400;
    EXPECT_EQ(Make(current).Check(keys, "Quorvel", Facts().expires - limit), SignatureError::kNone);
    EXPECT_EQ(Make(current).Check(keys, "Quorvel", Facts().expires - limit - 1),
              SignatureError::kExpiresTooLate);
    const TReleaseStatement::TDemand anyExpiry{"Quorvel", "", "", 0, INT64_MAX};
    EXPECT_EQ(Make(current).Check(keys, anyExpiry, 0), SignatureError::kNone);
    EXPECT_EQ(Make(stranger, other).Check(keys, "Quorvel", before + 1), SignatureError::kMismatch)
        << "nothing unsigned is believed, not even which product";

    const TReleaseStatement statement = Make(current);
    EXPECT_EQ(statement.CheckPackage(Facts().size, Facts().sha512), SignatureError::kNone);
    EXPECT_EQ(statement.CheckPackage(Facts().size + 1, Facts().sha512), SignatureError::kPackageMismatch);
    auto digest = Facts().sha512;
    digest[63] ^= 1;
    EXPECT_EQ(statement.CheckPackage(Facts().size, digest), SignatureError::kPackageMismatch);
}

TEST(ReleaseStatement, NamesItsPackageAndChannel) {
    const TSigningKey key = NewKey();
    auto facts = Facts();
    facts.package = "DirevidUreziv.cab";
    const std::string text = Make(key, facts).Text();
    EXPECT_EQ(text.substr(0, text.find("release 7")),
              "quorvel-release 2\nproduct Quorvel\npackage DirevidUreziv.cab\n");
    auto beta = facts;
    beta.channel = "beta";
    const std::string betaText = Make(key, beta).Text();
    EXPECT_NE(betaText.find("package DirevidUreziv.cab\nchannel beta\nrelease 7\n"), std::string::npos);
    for (const auto& [written, expected] : {std::pair(text, facts), std::pair(betaText, beta)}) {
        const auto parsed = TReleaseStatement::Parse(written);
        ASSERT_TRUE(parsed) << written;
        EXPECT_EQ(parsed->Facts(), expected);
        EXPECT_EQ(parsed->Text(), written);
    }
    const std::vector<std::string> rejected = {
        Replaced(text, "package DirevidUreziv.cab\n", ""),               // format 2 names one
        Replaced(text, "quorvel-release 2", "quorvel-release 1"),        // format 1 names none
        Replaced(text, "package DirevidUreziv.cab", "package ../x.cab"), // no path
        Replaced(text, "package DirevidUreziv.cab", "package .hidden"),
        Replaced(text, "package DirevidUreziv.cab", "package Direvid Ureziv.cab"),
        Replaced(betaText, "package DirevidUreziv.cab\nchannel beta\n",
                 "channel beta\npackage DirevidUreziv.cab\n"),
        Replaced(betaText, "channel beta", "channel "),
        Replaced(betaText, "channel beta\n", "channel beta\nchannel beta\n"),
    };
    for (const std::string& bad : rejected)
        EXPECT_FALSE(TReleaseStatement::Parse(bad)) << bad;
    auto stray = Facts();
    stray.channel = "beta"; // a channel needs a package line to sit under
    SignatureError error = SignatureError::kLibrary;
    EXPECT_FALSE(TReleaseStatement::Make(stray, key, error));

    const std::vector<TPublicKey> keys = {key.PublicKey()};
    const std::int64_t now = Facts().expires - 1;
    const auto check = [&](const TReleaseStatement::TFacts& made, TReleaseStatement::TDemand demand) {
        return Make(key, made).Check(keys, demand, now);
    };
    EXPECT_EQ(check(facts, {"Quorvel", "DirevidUreziv.cab", ""}), SignatureError::kNone);
    EXPECT_EQ(check(facts, {"Quorvel", "", ""}), SignatureError::kNone) << "no name demanded";
    EXPECT_EQ(check(facts, {"Quorvel", "Other.cab", ""}), SignatureError::kOtherPackage);
    EXPECT_EQ(check(Facts(), {"Quorvel", "DirevidUreziv.cab", ""}), SignatureError::kOtherPackage)
        << "a statement without a package never matches a demanded name";
    EXPECT_EQ(check(Facts(), {"Quorvel", "", ""}), SignatureError::kNone) << "format 1 still counts";
    EXPECT_EQ(check(beta, {"Quorvel", "DirevidUreziv.cab", "beta"}), SignatureError::kNone);
    EXPECT_EQ(check(beta, {"Quorvel", "DirevidUreziv.cab", ""}), SignatureError::kOtherPackage);
    EXPECT_EQ(check(facts, {"Quorvel", "DirevidUreziv.cab", "beta"}), SignatureError::kOtherPackage);
    EXPECT_EQ(Make(key, beta).Check(keys, "Quorvel", now), SignatureError::kOtherPackage)
        << "a caller that follows no channel takes no channel's statement";
}

TEST(ReleaseStatement, DescribesADeltaFromItsBase) {
    const TSigningKey key = NewKey();
    auto full = Facts();
    full.package = "DirevidUreziv.cab";
    auto delta = full;
    delta.base = 6;
    const std::string text = Make(key, delta).Text();
    EXPECT_NE(text.find("\nrelease 7\nbase 6\nsize 3000342\n"), std::string::npos) << text;
    const auto parsed = TReleaseStatement::Parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Facts().base, 6u);
    for (const std::string& bad : {Replaced(text, "base 6", "base 7"), // not below the release
                                   Replaced(text, "base 6", "base 0"), Replaced(text, "base 6", "base 06"),
                                   Replaced(text, "release 7\nbase 6\n", "base 6\nrelease 7\n")})
        EXPECT_FALSE(TReleaseStatement::Parse(bad)) << bad;
    auto unnamed = Facts();
    unnamed.base = 6; // format 1 carries no base
    SignatureError error = SignatureError::kLibrary;
    EXPECT_FALSE(TReleaseStatement::Make(unnamed, key, error));

    const std::vector<TPublicKey> keys = {key.PublicKey()};
    const std::int64_t now = Facts().expires - 1;
    const TReleaseStatement::TDemand wantFull{"Quorvel", "DirevidUreziv.cab", "", 0};
    const TReleaseStatement::TDemand wantDeltaFrom6{"Quorvel", "DirevidUreziv.cab", "", 6};
    const TReleaseStatement::TDemand wantDeltaFrom5{"Quorvel", "DirevidUreziv.cab", "", 5};
    EXPECT_EQ(Make(key, delta).Check(keys, wantDeltaFrom6, now), SignatureError::kNone);
    EXPECT_EQ(Make(key, delta).Check(keys, wantFull, now), SignatureError::kOtherBase);
    EXPECT_EQ(Make(key, delta).Check(keys, "Quorvel", now), SignatureError::kOtherBase);
    EXPECT_EQ(Make(key, delta).Check(keys, wantDeltaFrom5, now), SignatureError::kOtherBase);
    EXPECT_EQ(Make(key, full).Check(keys, wantDeltaFrom6, now), SignatureError::kOtherBase);
    EXPECT_EQ(Make(key, full).Check(keys, wantFull, now), SignatureError::kNone);
}

// A stolen key's statement for the last release number would leave nothing
// newer for ever: one update moves at most a bound.
TEST(ReleaseJump, AnUpdateMovesAtMostTheBound) {
    EXPECT_EQ(ReleaseJump::Check(0, 1000), SignatureError::kNone);
    EXPECT_EQ(ReleaseJump::Check(0, 1001), SignatureError::kReleaseTooFar);
    EXPECT_EQ(ReleaseJump::Check(7, UINT64_MAX), SignatureError::kReleaseTooFar);
    EXPECT_EQ(ReleaseJump::Check(20260214, 20260314, 100), SignatureError::kNone);
    EXPECT_EQ(ReleaseJump::Check(20260214, 20260315, 100), SignatureError::kReleaseTooFar);
    EXPECT_EQ(ReleaseJump::Check(UINT64_MAX - 5, UINT64_MAX, 5), SignatureError::kNone);
    EXPECT_EQ(ReleaseJump::Check(9, 3), SignatureError::kNone) << "not newer is no jump";
}

// The signature is plain Ed25519 over the statement's first six lines, so
// the openssl tool checks ours, and it reads an encrypted key file of ours.
TEST(ReleaseStatement, AgreesWithTheOpensslTool) {
    const TempDir dir;
    const TSigningKey key = NewKey();
    ASSERT_EQ(key.Save(dir / "key.pem", std::string("correct horse")), SignatureError::kNone);
    const std::string text = Make(key).Text();
    const std::size_t signatureAt = text.find("signature ");
    WriteFile(dir / "signed", text.substr(0, signatureAt));
    WriteFile(dir / "sig.b64", text.substr(signatureAt + 10));
    const std::string script =
        "cd '" + dir.Path().string() +
        "' && base64 -d sig.b64 > sig && "
        "openssl pkey -in key.pem -passin pass:'correct horse' -pubout -out pub.pem && "
        "openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in signed -sigfile sig";
    EXPECT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0)
        << "openssl disagrees or is missing";
}

TEST(SigningKey, EncryptedKeyNeedsItsPassphrase) {
    const TempDir dir;
    const TSigningKey key = NewKey();
    ASSERT_EQ(key.Save(dir / "key.pem", std::string("s3cret")), SignatureError::kNone);
    EXPECT_EQ(ReadFile(dir / "key.pem").find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), 0u);
    SignatureError error = SignatureError::kLibrary;
    const auto loaded = TSigningKey::Load(dir / "key.pem", error, std::string("s3cret"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->PublicKey(), key.PublicKey());
    for (const auto& wrong : {std::optional<std::string>(), std::optional<std::string>("s3cre"),
                              std::optional<std::string>("")}) {
        EXPECT_FALSE(TSigningKey::Load(dir / "key.pem", error, wrong));
        EXPECT_EQ(error, SignatureError::kPassphrase);
    }
    EXPECT_EQ(key.Save(dir / "other.pem", std::string()), SignatureError::kPassphrase);
    EXPECT_FALSE(fs::exists(dir / "other.pem"));
}

} // namespace
