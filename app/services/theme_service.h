#pragma once

#include <QObject>
#include <QString>

namespace brivanta {

// The user's choice of light or dark mode, kept in local preferences under "theme_mode".
class ThemeService : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Light, Dark };

  // `settingsFile` empty: the application's preference store.
  explicit ThemeService(QObject* parent = nullptr, const QString& settingsFile = QString());

  Mode mode() const { return m_mode; }
  bool isDark() const { return m_mode == Mode::Dark; }
  // Flips the mode, notifies at once and stores the mode as it is at the moment of writing.
  void toggleTheme();

 signals:
  void changed();

 private:
  QString m_settingsFile;
  Mode m_mode = Mode::Light;
};

}  // namespace brivanta
