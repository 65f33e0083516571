#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace brivanta {
class LoadStatus;
}

namespace brivanta::widgets {

class AppButton;
class FilledPanel;
class RetryPanel;

// A view of backend data under the one rule of LoadStatus: it holds the screen's content and,
// while the last read failed, either puts the failure with "Tentar novamente" in the content's
// place (nothing was read yet) or keeps the content under a line saying it is not current
// ("Sem conexão — dados de 14:05") with the same button. The screen places this view where its
// content would go and reloads on the status' retryRequested().
class LoadStatusView : public QWidget {
  Q_OBJECT
 public:
  LoadStatusView(LoadStatus* status, QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return m_content; }
  // The line over stale content ("loadStatusBanner") and the panel in place of the content
  // ("loadFailure").
  QWidget* banner() const;
  RetryPanel* panel() const { return m_panel; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void restyle();

  QPointer<LoadStatus> m_status;
  QWidget* m_content = nullptr;
  FilledPanel* m_banner = nullptr;
  QLabel* m_bannerText = nullptr;
  AppButton* m_bannerRetry = nullptr;
  QStackedWidget* m_stack = nullptr;
  RetryPanel* m_panel = nullptr;
};

}  // namespace brivanta::widgets
