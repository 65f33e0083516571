#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;

namespace brivanta::screens {

// A content view of a part of the app that has not landed yet: a centred title, the
// arguments the layout gives the real view and its callbacks, so the layout's wiring works
// (and can be driven) before the view exists.
class ContentPlaceholder : public QWidget {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QVariantMap& args)>;

  ContentPlaceholder(const QString& screenName, const QString& title, QWidget* parent = nullptr);

  QString screenName() const { return objectName(); }
  QString title() const { return m_title; }

  // Arguments as the real view would take them; replaced on every rebuild that keeps the view.
  void setArguments(const QVariantMap& args) { m_args = args; }
  const QVariantMap& arguments() const { return m_args; }
  QVariant argument(const QString& name) const { return m_args.value(name); }

  void setCallback(const QString& name, Callback callback) { m_callbacks.insert(name, std::move(callback)); }
  bool hasCallback(const QString& name) const { return m_callbacks.contains(name); }
  QStringList callbackNames() const { return m_callbacks.keys(); }
  // Runs a callback as the real view would; false when there is none of that name.
  bool call(const QString& name, const QVariantMap& args = {});

  // The host's request to save unsaved edits before the view goes.
  void flushAutoSave() { ++m_flushCount; }
  int flushCount() const { return m_flushCount; }

 private:
  QString m_title;
  QVariantMap m_args;
  QHash<QString, Callback> m_callbacks;
  int m_flushCount = 0;
};

}  // namespace brivanta::screens
