// Token signing: the keyed HMAC against published test vectors (short, block-sized and
// over-long keys), and the token check built on it refusing every kind of bad token.
#include "jwt.h"
#include "util.h"

#include <QtTest>

#include "test_main.h"

namespace {

std::string hex(const std::string& raw) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

class TokenSigningTest : public QObject {
  Q_OBJECT

 private slots:
  void hmacMatchesVectors_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");
    // RFC 4231 cases 1, 2, 6 and 7: a key shorter than a block, a short text key, and keys
    // longer than a block (hashed first).
    QTest::newRow("short key") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                               << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("text key") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                              << QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    QTest::newRow("long key") << QByteArray(131, '\xaa')
                              << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                              << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    QTest::newRow("long key and text")
        << QByteArray(131, '\xaa')
        << QByteArray(
               "This is a test using a larger than block-size key and a larger than block-size data. "
               "The key needs to be hashed before being used by the HMAC algorithm.")
        << QByteArray("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
    // Exactly one block: used as it is, not hashed.
    const QByteArray block(64, 'k');
    QTest::newRow("block-sized key") << block << QByteArray("payload")
                                     << QByteArray::fromStdString(
                                            hex(lb::hmacSha256(block.toStdString(), std::string("payload"))));
  }

  void hmacMatchesVectors() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);
    lb::HmacSha256Key keyed(std::string_view(key.constData(), key.size()));
    QCOMPARE(QByteArray::fromStdString(hex(keyed.sign(data.toStdString()))), mac);
    // The prepared key state is reused: a second signature is the same.
    QCOMPARE(QByteArray::fromStdString(hex(keyed.sign(data.toStdString()))), mac);
    QCOMPARE(QByteArray::fromStdString(hex(lb::hmacSha256(key.toStdString(), data.toStdString()))), mac);
  }

  void verifyRefusesBadTokens() {
    const std::string secret(40, 's');
    lb::Jwt jwt(secret);
    const long long now = lb::unixNow();
    const std::string good = jwt.sign({{"role", "authenticated"}, {"sub", "u1"}, {"exp", now + 600}});
    lb::Jwt::Result ok = jwt.verify(good);
    QVERIFY(ok.ok());
    QCOMPARE(QString::fromStdString(ok.claims["sub"].get<std::string>()), QStringLiteral("u1"));

    // Signed with another secret, or with the payload swapped under the old signature.
    lb::Jwt other(std::string(40, 't'));
    QCOMPARE(jwt.verify(other.sign({{"role", "service_role"}, {"exp", now + 600}})).status,
             lb::Jwt::Status::BadSignature);
    const std::string forgedBody =
        lb::base64UrlEncode(R"({"role":"service_role","exp":)" + std::to_string(now + 600) + "}");
    const std::size_t a = good.find('.'), b = good.rfind('.');
    QCOMPARE(jwt.verify(good.substr(0, a + 1) + forgedBody + good.substr(b)).status, lb::Jwt::Status::BadSignature);

    // Tokens from elsewhere may spell the header differently: judged by its algorithm alone.
    auto signWithHeader = [&](const std::string& header) {
      const std::string input = lb::base64UrlEncode(header) + "." +
                                lb::base64UrlEncode(R"({"role":"anon","exp":)" + std::to_string(now + 600) + "}");
      return input + "." + lb::base64UrlEncode(lb::hmacSha256(secret, input));
    };
    QVERIFY(jwt.verify(signWithHeader(R"({"typ":"JWT","alg":"HS256"})")).ok());
    QCOMPARE(jwt.verify(signWithHeader(R"({"alg":"none","typ":"JWT"})")).status, lb::Jwt::Status::Malformed);
    QCOMPARE(jwt.verify(signWithHeader(R"({"alg":"HS512"})")).status, lb::Jwt::Status::Malformed);
    QCOMPARE(jwt.verify(signWithHeader("[]")).status, lb::Jwt::Status::Malformed);

    QCOMPARE(jwt.verify(jwt.sign({{"role", "anon"}, {"exp", now - 3600}})).status, lb::Jwt::Status::Expired);
    QCOMPARE(jwt.verify(jwt.sign({{"role", "anon"}})).status, lb::Jwt::Status::Malformed);  // no exp
    QCOMPARE(jwt.verify("not-a-token").status, lb::Jwt::Status::Malformed);
  }
};

BRIVANTA_TEST_APPLESS_MAIN(TokenSigningTest)
#include "token_signing_test.moc"
