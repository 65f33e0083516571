// The application's side of the native channels: calls answered at once or later, errors,
// unanswered calls, a call made before the host registered its plugins, and the typed
// calls' JSON, all against fake handlers.
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <QTimer>
#include <optional>
#include <utility>
#include <vector>

#include "engine/native_services.h"
#include "engine/platform_channels.h"

using namespace brivanta::engine;

namespace {

// QCoro::waitFor never returns from a task that throws, so the error is caught inside.
template <typename T>
QCoro::Task<std::optional<QString>> caught(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const PlatformChannels::CallError& e) {
    // Only CallError is turned into a message; an exception of another type would still escape
    // from the task.
    co_return e.message();
  }
  // Reaching this point means the call succeeded. Its value is dropped, because the callers only
  // ask about the error.
  co_return std::nullopt;
}

// Runs the call to its end and gives the error's message, or nullopt on success, so a test can
// compare both outcomes with one QCOMPARE.
template <typename T>
std::optional<QString> errorOf(QCoro::Task<T> task) {
  return QCoro::waitFor(caught(std::move(task)));
}

// One call as the handler received it, kept so that the typed calls' method names and JSON can be
// compared afterwards.
struct Recorded {
  QString method;
  QJsonValue args;
};

}  // namespace

// PlatformChannels is a single instance shared by all the tests here. Each test registers the fake
// handlers it needs on it, makes its calls and runs the event loop through QCoro::waitFor until
// they end.
class ChannelsTest : public QObject {
  Q_OBJECT

  PlatformChannels& channels() { return PlatformChannels::instance(); }

 private slots:
  // Qt Test runs this after every test function. Many handlers capture a test's local variables by
  // reference, so one left registered would outlive what it refers to.
  void cleanup() { channels().clear(); }

  // Covers both kinds of handler: one whose return value is the answer ("echo" and "x" give
  // "echo:x") and one that answers from a timer 10 ms later (21 gives 42).
  void answersAtOnceAndLater() {
    channels().setSyncHandler(QStringLiteral("sync"), [](const QString& method, const QJsonValue& args) {
      return QJsonValue(method + QLatin1Char(':') + args.toString());
    });
    QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("sync"), QStringLiteral("echo"), QStringLiteral("x"))),
             QJsonValue(QStringLiteral("echo:x")));

    channels().setHandler(QStringLiteral("later"),
                          [](const QString&, const QJsonValue& args, PlatformChannels::Reply reply) {
                            // The timer's lambda holds its own copy of the reply, which keeps the
                            // call open after the handler has returned.
                            QTimer::singleShot(10, [reply, args] { reply.success(args.toInt() * 2); });
                          });
    QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("later"), QStringLiteral("double"), 21)), QJsonValue(42));
  }

  // Calls still waiting when the engine shuts down end within the shutdown call, while what
  // awaits them still exists: one unanswered with an error, one answered whose resumption is
  // still queued with its answer. A call made as they end fails without reaching a handler,
  // and the late answer resumes nothing.
  void callsPendingAtShutdownEndAtOnce() {
    // Keeps a copy of each reply so that nothing is answered until the test decides to. Its size
    // also counts the calls that reached the handler.
    std::vector<PlatformChannels::Reply> replies;
    channels().setHandler(QStringLiteral("slow"),
                          [&replies](const QString&, const QJsonValue&, PlatformChannels::Reply reply) {
                            replies.push_back(reply);
                          });
    QStringList outcomes;
    // Captures nothing and takes its state as parameters, because a coroutine keeps its parameters
    // in its own frame, whereas captures stay in the lambda object.
    auto waiter = [](QStringList& outcomes, bool again) -> QCoro::Task<void> {
      // With again true the body runs twice, since std::exchange yields true once and false
      // afterwards; with false it runs once. The second round is the call made while the first one
      // is being ended.
      do {
        try {
          const QJsonValue value = co_await PlatformChannels::instance().call(QStringLiteral("slow"), QStringLiteral("m"));
          outcomes << QString::number(value.toInt());
        } catch (const PlatformChannels::CallError& e) {
          outcomes << e.message();
        }
      } while (std::exchange(again, false));
    };
    // A QCoro task runs at once up to its first suspension, so both calls have reached the handler
    // before the count of replies is checked.
    auto unanswered = waiter(outcomes, true);
    auto answered = waiter(outcomes, false);
    QCOMPARE(replies.size(), size_t(2));
    replies.at(1).success(5);  // its caller is resumed from the event loop, not yet
    QVERIFY(outcomes.isEmpty());

    channels().abandonPendingCalls();
    // No event loop has run since abandonPendingCalls(), so both tasks being ready shows that they
    // were resumed inside that call.
    QVERIFY(unanswered.isReady());
    QVERIFY(answered.isReady());
    // Two outcomes come from the first waiter (its call and its retry) and one from the second,
    // whose answer of 5 was already given and is not replaced by an error.
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(outcomes.at(2), QStringLiteral("5"));
    QVERIFY(!outcomes.at(0).isEmpty());
    QCOMPARE(outcomes.at(1), outcomes.at(0));  // the retry, refused as the first call ended
    // Still two: the retry was refused without being passed to the handler.
    QCOMPARE(replies.size(), size_t(2));

    for (const auto& reply : replies) reply.success(1);
    replies.clear();
    // Delivers anything the late answers might have queued, so that a second resumption would show
    // up in the count below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(outcomes.size(), 3);

    // Calls made afterwards are answered as usual.
    channels().setSyncHandler(QStringLiteral("sync"), [](const QString&, const QJsonValue&) { return QJsonValue(7); });
    QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("sync"), QStringLiteral("m"))), QJsonValue(7));
  }

  // A host that keeps its reply after answering later (a store job freed after its answer)
  // drops it once the call has ended: the call's state must still be there when it does.
  void replyKeptPastTheCallIsReleasedSafely() {
    // Declared outside the handler so that a copy of each reply outlives the call it belongs to.
    std::vector<PlatformChannels::Reply> kept;
    channels().setHandler(QStringLiteral("keeps"),
                          [&kept](const QString&, const QJsonValue& args, PlatformChannels::Reply reply) {
                            kept.push_back(reply);
                            // The answer is given by the timer's copy while the one in kept is
                            // still alive, so finishing the call does not release the last
                            // reference.
                            QTimer::singleShot(0, [reply, args] { reply.success(args); });
                          });
    // Each round sends its own number and must get that number back, which would fail if a kept
    // reply were mixed up with a later call.
    for (int i = 0; i < 50; ++i)
      QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("keeps"), QStringLiteral("m"), i)), QJsonValue(i));
    // Late answers through the kept replies change nothing; dropping them frees each state once.
    for (const auto& reply : kept) reply.error(QStringLiteral("tarde"));
    kept.clear();
    // The channel still works after the old replies are gone; this call stores a new one in kept.
    QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("keeps"), QStringLiteral("m"), 7)), QJsonValue(7));
  }

  // The handler answers three times in a row. The caller gets 1, and the error and the 2 that
  // follow have no effect.
  void onlyTheFirstAnswerCounts() {
    channels().setHandler(QStringLiteral("twice"),
                          [](const QString&, const QJsonValue&, PlatformChannels::Reply reply) {
                            reply.success(1);
                            reply.error(QStringLiteral("late"));
                            reply.success(2);
                          });
    QCOMPARE(QCoro::waitFor(channels().call(QStringLiteral("twice"), QStringLiteral("m"))), QJsonValue(1));
  }

  // Three ways to fail, all reaching the caller as a CallError: no handler for the channel, a
  // handler that throws, and an error given later.
  void failures() {
    QCOMPARE(errorOf(channels().call(QStringLiteral("missing"), QStringLiteral("m"))),
             std::optional<QString>(QStringLiteral("Nenhum serviço registrado para o canal missing")));

    // The message thrown inside a synchronous handler must arrive unchanged, not as a general
    // failure text.
    channels().setSyncHandler(QStringLiteral("throws"), [](const QString&, const QJsonValue&) -> QJsonValue {
      throw PlatformChannels::CallError(QStringLiteral("Falhou"));
    });
    QCOMPARE(errorOf(channels().call(QStringLiteral("throws"), QStringLiteral("m"))),
             std::optional<QString>(QStringLiteral("Falhou")));

    channels().setHandler(QStringLiteral("later-error"),
                          [](const QString&, const QJsonValue&, PlatformChannels::Reply reply) {
                            QTimer::singleShot(0, [reply] { reply.error(QStringLiteral("Sem acesso")); });
                          });
    QCOMPARE(errorOf(channels().call(QStringLiteral("later-error"), QStringLiteral("m"))),
             std::optional<QString>(QStringLiteral("Sem acesso")));
  }

  // A reply destroyed without an answer must end the call with an error, since otherwise its
  // caller would wait forever.
  void droppedReplyFailsTheCall() {
    std::function<void()> drop;
    channels().setHandler(QStringLiteral("drops"),
                          [&drop](const QString&, const QJsonValue&, PlatformChannels::Reply reply) {
                            // std::function needs a copyable callable, and the shared pointer
                            // keeps a single stored reply however often that callable is copied.
                            auto held = std::make_shared<PlatformChannels::Reply>(reply);
                            // This function is never called. Setting drop to nullptr destroys the
                            // captured pointer, and the reply goes with it.
                            drop = [held]() mutable { held.reset(); };
                            QTimer::singleShot(0, [&drop] { drop = nullptr; });  // the last copy goes unanswered
                          });
    QCOMPARE(errorOf(channels().call(QStringLiteral("drops"), QStringLiteral("m"))),
             std::optional<QString>(QStringLiteral("O serviço do canal não respondeu")));
  }

  // The call starts while its channel has no handler and must not fail at once. The handler is set
  // before waitFor runs the event loop, so it is there when the call is tried again.
  void callBeforeRegistrationWaitsOneTurn() {
    // The host registers its plugins right after the application's entry point returns.
    auto task = channels().call(QStringLiteral("late-plugin"), QStringLiteral("ping"));
    channels().setSyncHandler(QStringLiteral("late-plugin"),
                              [](const QString&, const QJsonValue&) { return QJsonValue(QStringLiteral("pong")); });
    QCOMPARE(QCoro::waitFor(task), QJsonValue(QStringLiteral("pong")));
  }

  void typedCallsCarryTheAgreedJson() {
    QList<Recorded> calls;
    // Builds a handler that notes each call in calls and answers with the same fixed value.
    const auto record = [&calls](QJsonValue reply) {
      return [&calls, reply](const QString& method, const QJsonValue& args) {
        calls << Recorded{method, args};
        return reply;
      };
    };
    // A null answer is how the store says that a key has no value; read must turn it into nullopt,
    // not into an empty string.
    channels().setSyncHandler(QString::fromLatin1(channels::kSecureStorage), record(QJsonValue()));
    QCOMPARE(QCoro::waitFor(SecureStorage::read(QStringLiteral("secure_saved_accounts"))), std::nullopt);
    QCoro::waitFor(SecureStorage::write(QStringLiteral("k"), QStringLiteral("v")));
    QCoro::waitFor(SecureStorage::remove(QStringLiteral("k")));
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].method, QStringLiteral("read"));
    QCOMPARE(calls[0].args, QJsonValue(QJsonObject{{"key", "secure_saved_accounts"}}));
    QCOMPARE(calls[1].args, QJsonValue(QJsonObject{{"key", "k"}, {"value", "v"}}));
    // The C++ function is called remove, but the method name sent over the channel is "delete".
    QCOMPARE(calls[2].method, QStringLiteral("delete"));

    // Emptied before each service so that the indexes below count from its own first call.
    calls.clear();
    channels().setSyncHandler(QString::fromLatin1(channels::kWindowManager),
                              record(QJsonObject{{"width", 1280}, {"height", 720}}));
    QCOMPARE(QCoro::waitFor(WindowManager::getSize()), QSize(1280, 720));
    QCoro::waitFor(WindowManager::waitUntilReadyToShow({QStringLiteral("Brivanta"), QSize(1000, 640), true}));
    // Index 1, because getSize was recorded as calls[0].
    QCOMPARE(calls[1].method, QStringLiteral("waitUntilReadyToShow"));
    QCOMPARE(calls[1].args, QJsonValue(QJsonObject{{"title", "Brivanta"},
                                                   {"minimumSize", QJsonObject{{"width", 1000}, {"height", 640}}},
                                                   {"center", true}}));

    calls.clear();
    channels().setSyncHandler(QString::fromLatin1(channels::kFileSelector), record(QStringLiteral("/tmp/a.png")));
    const auto picked = QCoro::waitFor(FileSelector::openFile({{QStringLiteral("Imagens"), {"png", "jpg"}}}));
    QCOMPARE(picked, std::optional<QString>(QStringLiteral("/tmp/a.png")));
    QCOMPARE(calls[0].args[QStringLiteral("acceptedTypeGroups")][0][QStringLiteral("extensions")],
             QJsonValue(QJsonArray{"png", "jpg"}));

    // Answers with an array or a single object depending on the method, so both ways of reading a
    // display are tried. The visible area starts at y = 40, which leaves 1080 - 40 = 1040 of
    // height.
    channels().setSyncHandler(QString::fromLatin1(channels::kScreen), [](const QString& method, const QJsonValue&) {
      channels::Display d;
      d.id = QStringLiteral("1");
      d.size = QSize(1920, 1080);
      d.visiblePosition = QPoint(0, 40);
      d.visibleSize = QSize(1920, 1040);
      d.scaleFactor = 1.5;
      return method == QLatin1String("getAllDisplays") ? QJsonValue(QJsonArray{d.toJson(), d.toJson()})
                                                       : QJsonValue(d.toJson());
    });
    const channels::Display primary = QCoro::waitFor(ScreenRetriever::primaryDisplay());
    QCOMPARE(primary.visiblePosition, QPoint(0, 40));
    QCOMPARE(primary.visibleSize, QSize(1920, 1040));
    QCOMPARE(primary.scaleFactor, 1.5);
    QCOMPARE(QCoro::waitFor(ScreenRetriever::allDisplays()).size(), 2);
  }
};

// No windows are involved, so a QCoreApplication is enough; the timers and queued resumptions need
// its event loop.
QTEST_GUILESS_MAIN(ChannelsTest)
#include "channels_test.moc"
