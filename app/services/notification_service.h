#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace brivanta {

// One toast on show.
struct ToastInfo {
  QString id;       // unique for the process, increasing with each toast
  QString message;  // the message of a plain toast, the title of a rich one
  int durationMs = 4000;
  std::optional<QStringList> detailLines;  // absent for a plain toast
  bool warning = false;
};

// The app-wide list of toasts on show, oldest first; the toast overlay draws it.
class NotificationService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPlainDurationMs = 4000;
  static constexpr int kRichDurationMs = 8000;

  explicit NotificationService(QObject* parent = nullptr);

  void showToast(const QString& message);
  void showRichToast(const QString& title, const QStringList& detailLines, bool warning = false);
  // Removes every toast with this id; notifies also when nothing was removed.
  void removeToast(const QString& id);
  const QList<ToastInfo>& toasts() const { return m_toasts; }

 signals:
  void changed();

 private:
  QString nextId();
  QList<ToastInfo> m_toasts;
};

}  // namespace brivanta
