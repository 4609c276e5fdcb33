/*
 * Pins down the pieces a Last.fm request is built from: the MD5 digest, the api_sig made from
 * sorted parameters plus the shared secret, and the choice between GET and another method.
 * Signatures are compared with md5sumFromString of the expected plain text, so they rest on the
 * digest test holding.
 */
#include <gtest/gtest.h>

#include "lastfm/LastfmSigning.h"

namespace quorvi {
namespace {

TEST(Md5, DigestsAreLowercaseHexOfTheUtf8Bytes) {
    // RFC 1321's test suite, and a non-ASCII text.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"\xc3\xa9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},  // "é"
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(md5sumFromString(text), digest) << text;
    }
}

// Names and values are run together with no separators: api_key=K, method=auth.getSession, token=T
// and secret S give "api_keyKmethodauth.getSessiontokenTS".
TEST(ApiSig, NamesAreSortedIgnoringCaseAndJoinedUnencodedWithTheSecretLast) {
    const LastfmParams token{{"method", "auth.getSession"}, {"api_key", "K"}, {"token", "T"}};
    EXPECT_EQ(api_sigWithParams(token, "S"),
              md5sumFromString("api_keyKmethodauth.getSessiontokenTS"));

    // The space, &, = and + must enter the digest as they are; percent-encoding them first would
    // give another signature.
    const LastfmParams report{{"track", "Tr & =+"}, {"sk", "SK"},       {"method", "m"},
                              {"duration", "31"},   {"artist", "Café"}, {"api_key", "K"}};
    EXPECT_EQ(api_sigWithParams(report, "S"),
              md5sumFromString("api_keyKartistCaféduration31methodmskSKtrackTr & =+S"));

    // Upper-case names sort among the lower-case ones, not before them.
    const LastfmParams mixed{{"b", "1"}, {"A", "2"}, {"c", "3"}};
    EXPECT_EQ(api_sigWithParams(mixed, ""), md5sumFromString("A2b1c3"));
}

// The name is split at its dots and the second piece decides: "a..get" has an empty one and
// "a.b.getX" has "b", so neither is a GET, while ".get" is one despite its empty first piece.
TEST(LastfmMethodKind, OnlyASecondPieceStartingWithLowerCaseGetIsAGet) {
    const std::pair<const char*, bool> cases[] = {
        {"track.getInfo", true},
        {"auth.getSession", true},
        {"track.updateNowPlaying", false},
        {"track.scrobble", false},
        {"track.GetInfo", false},
        {"getinfo", false},
        {"", false},
        {"a.get", true},
        {".get", true},
        {"a..get", false},
        {"a.b.getX", false},
    };
    for (const auto& [method, get] : cases) {
        EXPECT_EQ(isSentAsGet(method), get) << method;
    }
}

}  // namespace
}  // namespace quorvi
