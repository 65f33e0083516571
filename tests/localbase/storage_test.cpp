// Object keys, multipart bodies and the on-disk object store.
#include "storage/file_store.h"
#include "storage/multipart.h"
#include "storage/object_key.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "test_main.h"

using namespace lb::storage;
namespace fs = std::filesystem;

// Qt Test calls each `_data` slot first and then runs the slot of the same name once per row. The
// tests go from the naming rules, which touch no disk, through the form parsers to a FileStore in
// a temporary folder.
class TstLbextStorage : public QObject {
  Q_OBJECT
 private slots:
  void objectKeys_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QByteArray("ws/records/1/new/image_1.png") << true;
    QTest::newRow("punctuation the hosted set allows") << QByteArray("a/b!c.d*e'f(g)h i&j$k=l@m;n:o+p,q?r-s_t") << true;
    // Only a segment that is exactly ".." means the parent; "..b" and "c.." are ordinary names.
    QTest::newRow("dots inside a name") << QByteArray("a/..b/c..") << true;
    QTest::newRow("parent segment") << QByteArray("a/../b") << false;
    QTest::newRow("leading parent") << QByteArray("../etc/passwd") << false;
    QTest::newRow("only parent") << QByteArray("..") << false;
    QTest::newRow("current segment") << QByteArray("a/./b") << false;
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << false;
    QTest::newRow("empty segment") << QByteArray("a//b") << false;
    QTest::newRow("trailing slash") << QByteArray("a/b/") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("backslash") << QByteArray("a\\..\\b") << false;
    QTest::newRow("accented") << QByteArray("fotos/ação.png") << false;
    // The explicit length keeps the NUL and the byte after it; without it the key would be cut to
    // "a", which tests nothing.
    QTest::newRow("nul byte") << QByteArray("a\0b", 3) << false;
    QTest::newRow("newline") << QByteArray("a\nb") << false;
    // The key is not decoded to "../b"; it is refused as written, percent signs included.
    QTest::newRow("percent stays literal") << QByteArray("a%2e%2e/b") << false;
    QTest::newRow("angle brackets") << QByteArray("a<b>") << false;
    // Five times 201 bytes is 1005, and 19 more make 1024. No segment is longer than 200, so only
    // the total length is being tried.
    QTest::newRow("1024 bytes") << (QByteArray(200, 'x') + '/').repeated(5) + QByteArray(19, 'x') << true;
    QTest::newRow("a name of 255 bytes") << QByteArray(255, 'x') << true;
    // At 262 bytes the whole key is well within the total limit, so the refusal comes from the
    // length of the last segment alone.
    QTest::newRow("a name of 256 bytes: more than a disk holds") << "pasta/" + QByteArray(256, 'x') << false;
    QTest::newRow("1025 bytes") << QByteArray(1025, 'x') << false;
  }
  void objectKeys() {
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    // Passed with its size, so an embedded NUL reaches the check instead of ending the key.
    QCOMPARE(isValidObjectKey(std::string_view(key.constData(), static_cast<std::size_t>(key.size()))), valid);
  }

  // Leading, trailing and repeated slashes go, and nothing else is resolved. "/" becomes the empty
  // key, which the validity check refuses.
  void normalizedKeys() {
    QCOMPARE(normalizeKey("//a///b//"), std::string("a/b"));
    QCOMPARE(normalizeKey("a/b"), std::string("a/b"));
    QCOMPARE(normalizeKey("/"), std::string());
    // Normalising never turns a hostile key into an accepted one.
    QVERIFY(!isValidObjectKey(normalizeKey("/../x")));
  }

  void bucketNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("record-images") << QByteArray("record-images") << true;
    QTest::newRow("slash") << QByteArray("a/b") << false;
    QTest::newRow("parent") << QByteArray("..") << false;
    // The store keeps its staged files in ".tmp" beside the bucket folders, so a bucket of that
    // name would share their place.
    QTest::newRow("hidden (the temp folder)") << QByteArray(".tmp") << false;
    QTest::newRow("accented") << QByteArray("imagens-ação") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("101 bytes") << QByteArray(101, 'b') << false;
  }
  void bucketNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidBucketName(name.toStdString()), valid);
  }

  void multipartAsTheClientSendsIt() {
    // The second part has an empty name and is told apart by its filename. In "\x89PNG" the escape
    // ends at P, which is not a hex digit, so the data starts with the single byte 0x89.
    const std::string body =
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
        "3600\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
        "Content-Type: image/png\r\n\r\n"
        "\x89PNG\r\n--not-the-boundary\r\n\r\n"
        "--XyZ--\r\n";
    // The value comes without the two leading dashes that each delimiter line in the body adds.
    auto boundary = multipartBoundary("multipart/form-data; boundary=XyZ");
    QVERIFY(boundary);
    auto parts = parseMultipart(body, *boundary);
    QVERIFY(parts);
    QCOMPARE(parts->size(), std::size_t(2));
    QCOMPARE((*parts)[0].name, std::string("cacheControl"));
    QCOMPARE(std::string((*parts)[0].data), std::string("3600"));
    QCOMPARE((*parts)[1].filename.value_or("?"), std::string("blob"));
    QCOMPARE((*parts)[1].contentType, std::string("image/png"));
    // Binary bytes with CRLFs and a near-boundary line survive untouched.
    QCOMPARE(std::string((*parts)[1].data), std::string("\x89PNG\r\n--not-the-boundary\r\n"));
  }

  // Read as it arrives, a form gives the same parts however the body is cut into pieces,
  // also when a piece ends inside a delimiter or inside what only looks like one.
  void multipartInPieces_data() {
    QTest::addColumn<int>("piece");
    // One-byte pieces split every delimiter at every position, while 1000 is longer than the whole
    // body and hands it over in one go.
    for (int piece : {1, 2, 3, 5, 8, 13, 64, 1000})
      QTest::newRow(qPrintable(QStringLiteral("%1-byte pieces").arg(piece))) << piece;
  }
  void multipartInPieces() {
    QFETCH(int, piece);
    // The second part is full of false starts: too short a boundary, a missing dash, a CR without
    // its LF. It ends in "\r\r\n--XyZ", where the first CR is data and the second opens the
    // delimiter, so a reader that gives up on a match must look again at the byte that broke it.
    const std::string body =
        "preamble --Xy\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"metadata\"\r\n\r\n"
        "{\"a\":1}\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"b.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n"
        "\r\n\r\n--X\r\n--Xy\r\n-XyZ\r--XyZ\n\r\n-\r\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"empty\"\r\n\r\n"
        "\r\n--XyZ--\r\nepilogue";
    std::vector<FormPart> parts;
    // The reader announces a part's header before any of its bytes, which is why the second
    // callback can append to parts.back().
    MultipartReader reader(
        "XyZ", [&](const PartHeader& h) { parts.push_back({h, {}}); },
        [&](std::string_view bytes) {
          // A part without content gets no call here at all, and is still recorded by the header
          // callback. On failure this leaves only the lambda, but the test is marked as failed all
          // the same.
          QVERIFY(!bytes.empty());
          parts.back().data.append(bytes);
        });
    // Not done before the closing delimiter is in whole; what follows it is not read.
    const std::size_t closed = body.find("--XyZ--") + 7;
    for (std::size_t at = 0; at < body.size(); at += static_cast<std::size_t>(piece)) {
      // Before this feed the reader has had `at` bytes, so while `at` is below `closed` at least
      // the last dash is missing. Asking finish() early must not disturb the reader, since feeding
      // goes on afterwards.
      if (at < closed) QVERIFY(!reader.finish());
      // substr() shortens the last piece when the body is not a multiple of `piece`.
      reader.feed(std::string_view(body).substr(at, static_cast<std::size_t>(piece)));
    }
    QVERIFY(reader.finish());
    QCOMPARE(parts.size(), std::size_t(3));
    QCOMPARE(parts[0].name, std::string("metadata"));
    QCOMPARE(parts[0].data, std::string("{\"a\":1}"));
    QCOMPARE(parts[1].filename.value_or("?"), std::string("b.bin"));
    // The CRLF before the delimiter belongs to the delimiter, so of the closing "\r\r\n" only the
    // first CR remains in the data.
    QCOMPARE(parts[1].data, std::string("\r\n\r\n--X\r\n--Xy\r\n-XyZ\r--XyZ\n\r\n-\r"));
    QCOMPARE(parts[2].name, std::string("empty"));
    QCOMPARE(parts[2].data, std::string());
  }

  void malformedMultipart_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no delimiter") << QByteArray("hello");
    QTest::newRow("unterminated part") << QByteArray("--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nabc");
    QTest::newRow("no headers end") << QByteArray("--b\r\nContent-Disposition: form-data");
    QTest::newRow("no disposition") << QByteArray("--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--");
    // After a delimiter only a line end or the closing dashes may follow.
    QTest::newRow("garbage after delimiter") << QByteArray("--bXX");
    // The part itself is complete, but the last "--b" lacks its closing dashes, so a body cut
    // short there is not taken for a whole form.
    QTest::newRow("no closing delimiter") << QByteArray("--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b");
    QTest::newRow("endless part header") << "--b\r\nContent-Disposition: form-data; name=\"" + QByteArray(64 * 1024, 'a');
  }
  void malformedMultipart() {
    QFETCH(QByteArray, body);
    // One bad part refuses the whole form; the parts read before it are not returned.
    QVERIFY(!parseMultipart(body.toStdString(), "b"));
  }

  void boundaryParameter() {
    // The quotes are not part of the value, and they allow a boundary with a space in it.
    QCOMPARE(multipartBoundary("multipart/form-data; boundary=\"a b\"").value_or(""), std::string("a b"));
    // The media type is matched without regard to case and the blank after the semicolon is
    // optional. The dashes belong to the value, so the delimiter in the body would be "------x".
    QCOMPARE(multipartBoundary("Multipart/Form-Data;boundary=----x").value_or(""), std::string("----x"));
    // A boundary parameter alone is not enough: the media type has to be multipart/form-data.
    QVERIFY(!multipartBoundary("text/plain; boundary=x"));
    QVERIFY(!multipartBoundary("multipart/form-data"));
  }

  void storeWritesAtomicallyAndPrunesFolders() {
    QTemporaryDir dir;
    FileStore store(fs::path(dir.path().toStdString()));
    {
      // A staged write that is never placed leaves nothing behind.
      FileStore::Staged abandoned = store.stage("half");
    }
    // is_empty() throws for a folder that does not exist, so this also needs the store to have
    // kept ".tmp" itself.
    QVERIFY(fs::is_empty(fs::path(dir.path().toStdString()) / ".tmp"));

    // Content is staged first and gets its key only in place(), so a failure between the two
    // leaves the key as it was.
    FileStore::Staged s = store.stage("first");
    store.place(s, "bucket", "a/b/c.txt");
    QCOMPARE(store.read("bucket", "a/b/c.txt").value_or(""), std::string("first"));
    FileStore::Staged s2 = store.stage("second");
    // Placing on a key already in use replaces its content; it is not an error.
    store.place(s2, "bucket", "a/b/c.txt");
    QCOMPARE(store.read("bucket", "a/b/c.txt").value_or(""), std::string("second"));
    QVERIFY(fs::is_empty(fs::path(dir.path().toStdString()) / ".tmp"));

    // Nothing has been stored in "other" yet, so the move has to create the bucket folder and "x"
    // within it.
    QVERIFY(store.move("bucket", "a/b/c.txt", "other", "x/y.txt"));
    // An absent key reads as an empty optional, which differs from an object with no content.
    QVERIFY(!store.read("bucket", "a/b/c.txt"));
    QCOMPARE(store.read("other", "x/y.txt").value_or(""), std::string("second"));
    // Emptied folders go, the bucket folder stays.
    QVERIFY(!fs::exists(fs::path(dir.path().toStdString()) / "bucket" / "a"));
    QVERIFY(fs::exists(fs::path(dir.path().toStdString()) / "bucket"));
    store.remove("other", "x/y.txt");
    store.remove("other", "x/y.txt");  // removing twice is fine
    // remove() clears emptied folders just as move() does.
    QVERIFY(!fs::exists(fs::path(dir.path().toStdString()) / "other" / "x"));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(TstLbextStorage)
#include "storage_test.moc"
