#include "services/notification_service.h"

namespace brivanta {

NotificationService::NotificationService(QObject* parent) : QObject(parent) {}

// Ids come from one process-wide counter: two toasts created in the same millisecond must
// still be told apart, or closing one would close both.
QString NotificationService::nextId() {
  static quint64 counter = 0;
  return QString::number(++counter);
}

void NotificationService::showToast(const QString& message) {
  ToastInfo toast;
  toast.id = nextId();
  toast.message = message;
  toast.durationMs = kPlainDurationMs;
  m_toasts.append(toast);
  emit changed();
}

void NotificationService::showRichToast(const QString& title, const QStringList& detailLines, bool warning) {
  ToastInfo toast;
  toast.id = nextId();
  toast.message = title;
  toast.durationMs = kRichDurationMs;
  toast.detailLines = detailLines;
  toast.warning = warning;
  m_toasts.append(toast);
  emit changed();
}

void NotificationService::removeToast(const QString& id) {
  m_toasts.removeIf([&](const ToastInfo& t) { return t.id == id; });
  emit changed();
}

}  // namespace brivanta
