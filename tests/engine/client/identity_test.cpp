/*
 * Drives the client's RSA key pair through its life in a home directory of the test's own: made on
 * the first load, found by the next, replaced when the file is unusable, cleared, and used to
 * answer a server's "pubkey_decrypt". Pair and connection are state of the whole client, so tests
 * share them through the fixture, which clears both afterwards. Challenges are encrypted by the
 * openssl command line tool, so that the client's decryption is measured against another
 * implementation. The log tells which path a load took.
 */
#include "engine/client/identity.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include "engine/client/clc.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

namespace {

using Testing::Shell;

/// Each test leaves the client with neither a connection nor a key pair.
class Identity : public testing::Test {
protected:
    ~Identity() override {
        CL_ClearRSAKeys();
        CL_ClearConnection();
    }

    int KeyFileMode() const {
        // Zeroed because EXPECT_EQ does not return: if stat fails, the mode reads as 0 instead of
        // as garbage.
        struct stat status {};
        EXPECT_EQ(stat(files.Home().Path("pubkey").c_str(), &status), 0);
        return status.st_mode & 0777;
    }

    /// What the client queued in answer to "pubkey_decrypt", or the empty text.
    std::string Answer(const std::string& command) {
        // An answer is recognised by the sequence moving on. The text alone would not do, since
        // the current slot may still hold an earlier command.
        const int before = clc.reliableSequence;
        CL_AnswerKeyChallenge(Cmd::Args(command));
        return clc.reliableSequence == before ? "" : clc.reliableCommands[clc.reliableSequence];
    }

    /// The hexadecimal cipher text of `plain` under the modulus, made by an RSA of its own.
    std::string EncryptElsewhere(const std::string& modulus, std::string_view plain) {
        // The client publishes only its modulus, so the exponent 65537 is an assumption here that
        // the client's key must share.
        files.Home().Write("key.conf", "asn1=SEQUENCE:key\n[key]\nn=INTEGER:0x" + modulus + "\ne=INTEGER:65537\n");
        files.Home().Write("plain", plain);
        const std::string dir = files.Home().Path();
        // The first step builds a bare RSAPublicKey from the two numbers, and the second wraps it
        // in the PEM form that pkeyutl reads. PKCS #1 padding is random, so the same plain text
        // gives another cipher text on each call.
        Shell("cd " + dir + " && openssl asn1parse -genconf key.conf -out key.der -noout && " +
              "openssl rsa -RSAPublicKey_in -inform DER -in key.der -pubout -out key.pem 2>/dev/null && " +
              "openssl pkeyutl -encrypt -pubin -inkey key.pem -pkeyopt rsa_padding_mode:pkcs1 -in plain -out cipher");
        // Without -v, od replaces repeated rows by a "*" and bytes would be lost.
        return Shell("cd " + dir + " && od -An -v -tx1 cipher | tr -d ' \\n'");
    }

    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

TEST_F(Identity, TheFirstStartMakesAPrivateKeyThatTheNextFinds) {
    CL_LoadRSAKeys();
    EXPECT_TRUE(log.Contains("Torvex RSA public-key file not found, regenerating")) << log.Text();
    EXPECT_TRUE(log.Contains("Regenerating RSA keypair; writing to pubkey"));
    EXPECT_TRUE(log.Contains("Torvex RSA keys generated"));
    EXPECT_EQ(KeyFileMode(), 0600);
    const std::string modulus = CL_PublicKeyText();
    // 512 hexadecimal digits are 2048 bits, and a first digit of 8 or more means that the top bit
    // is set.
    EXPECT_THAT(modulus, testing::MatchesRegex("[89a-f][0-9a-f]{511}"));

    const std::string file = files.Home().Read("pubkey");
    log.Clear();
    CL_LoadRSAKeys();
    EXPECT_TRUE(log.Contains("Torvex RSA public-key found."));
    EXPECT_FALSE(log.Contains("Regenerating"));
    EXPECT_EQ(CL_PublicKeyText(), modulus);
    EXPECT_EQ(files.Home().Read("pubkey"), file);
}

TEST_F(Identity, ABadOrBorrowedKeyIsReplacedByAPrivateOne) {
    CL_LoadRSAKeys();
    const std::string good = files.Home().Read("pubkey");
    struct Case {
        const char* what;
        std::string content;
        const char* notice;
    };
    for (const Case& c : {Case{"truncated", good.substr(0, good.size() - 1), "Invalid RSA keypair in file"},
                          Case{"empty", "", "Torvex RSA public-key file not found"},
                          Case{"junk", "(not a key)", "Invalid RSA keypair in file"}}) {
        files.Home().Write("pubkey", c.content);
        // The mode is opened up first, so that finding 0600 afterwards shows that the load itself
        // narrowed it.
        chmod(files.Home().Path("pubkey").c_str(), 0644);
        log.Clear();
        CL_LoadRSAKeys();
        EXPECT_TRUE(log.Contains(c.notice)) << c.what << '\n' << log.Text();
        EXPECT_EQ(KeyFileMode(), 0600) << c.what;
        EXPECT_NE(files.Home().Read("pubkey"), good) << c.what;
    }
}

TEST_F(Identity, AClearedKeyAnswersNothingUntilItIsLoadedAgain) {
    CL_LoadRSAKeys();
    const std::string modulus = CL_PublicKeyText();
    // The challenge has to be made while the key is loaded, since the modulus reads "0" once it is
    // cleared. Answering the same challenge after the reload shows that the same private half came
    // back from the file.
    const std::string challenge = "pubkey_decrypt " + EncryptElsewhere(modulus, "\x42");

    CL_ClearRSAKeys();
    EXPECT_EQ(CL_PublicKeyText(), "0");
    EXPECT_EQ(Answer(challenge), "");

    CL_LoadRSAKeys();
    EXPECT_EQ(CL_PublicKeyText(), modulus);
    EXPECT_EQ(Answer(challenge), "pubkey_identify 42");
}

TEST_F(Identity, AKeyInAPakIsNotTaken) {
    files.Mount({{"pubkey", "(11:private-key(3:rsa))"}});
    CL_LoadRSAKeys();
    EXPECT_TRUE(log.Contains("Torvex RSA public-key file not found, regenerating"));
    EXPECT_TRUE(files.Home().Exists("pubkey"));
}

TEST_F(Identity, AKeyThatCannotBeWrittenIsFatal) {
    // A directory of that name makes opening the file for writing fail, whatever the user's rights
    // are.
    mkdir(files.Home().Path("pubkey").c_str(), 0700);
    EXPECT_EXIT(CL_LoadRSAKeys(), testing::ExitedWithCode(1), "could not open pubkey for writing the RSA keypair");
}

TEST_F(Identity, AnswersOnlyAChallengeMadeForItsKey) {
    CL_LoadRSAKeys();
    const std::string modulus = CL_PublicKeyText();
    // The second plain text below needs its explicit length, because a C string would end at the
    // first zero byte. Its bytes 00 00 05 60 are the number 0x560, so the leading zeros vanish
    // from the answer.
    EXPECT_EQ(Answer("pubkey_decrypt " + EncryptElsewhere(modulus, "\x12\x34\xab")), "pubkey_identify 1234ab");
    // An answer is a number, not a string of bytes.
    EXPECT_EQ(Answer("pubkey_decrypt " + EncryptElsewhere(modulus, std::string("\0\0\x05\x60", 4))),
              "pubkey_identify 560");

    // openssl prints the modulus in capitals; it is lowered to look like the client's own text.
    const std::string foreign =
        Shell("openssl genrsa 2048 2>/dev/null | openssl rsa -noout -modulus | cut -d= -f2 | tr -d '\\n' | tr A-F a-f");
    // In turn: a sound cipher text for another key, a text that is not hexadecimal, a negative
    // number, and the modulus itself, which is too large because an RSA cipher text is less than
    // its modulus.
    for (const std::string& junk :
         {"pubkey_decrypt " + EncryptElsewhere(foreign, "x"), std::string("pubkey_decrypt zz"),
          std::string("pubkey_decrypt -5"), "pubkey_decrypt " + modulus})
        EXPECT_EQ(Answer(junk), "") << junk;

    EXPECT_EQ(Answer("pubkey_decrypt"), "");
    EXPECT_TRUE(log.Contains("Server sent a pubkey_decrypt command, but sent nothing to decrypt!"));
}

} // namespace
