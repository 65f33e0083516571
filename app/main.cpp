#include "app_main.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "theme/app_fonts.h"

namespace brivanta {

bool runApplication(const QStringList& arguments, const QString& assetsPath, QWidget* rootView) {
  Q_UNUSED(arguments);  // the application takes no command-line arguments
  if (!rootView) return false;
  theme::registerApplicationFonts(assetsPath);

  // TODO: authentication gate and main layout screens
  auto* placeholder = new QLabel(QStringLiteral("Brivanta"), rootView);
  placeholder->setObjectName(QStringLiteral("startupPlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Merriweather"));
  font.setPointSize(28);
  placeholder->setFont(font);
  rootView->layout()->addWidget(placeholder);
  return true;
}

void shutdownApplication() {}

}  // namespace brivanta
