#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/workspace_fee.h"
#include "services/workspace/company_profile_service.h"
#include "widgets/dialog_host.h"

class QLabel;

namespace brivanta::widgets {
class AppButton;
class InputField;
class NetworkImage;
class SegmentedChoice;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class WorkspaceSettingsState;

using ImageFilePicker = std::function<QCoro::Task<std::optional<QString>>()>;

// A round logo: the picked image when there is one, else the stored address, else an icon.
// An editable one carries a small edit badge and reports clicks.
class LogoPicker : public QWidget {
  Q_OBJECT
 public:
  LogoPicker(int diameter, bool editable, QWidget* parent = nullptr);
  void setUrl(const QString& url);
  void setImage(const QImage& image);
  bool isEditable() const { return m_editable; }
  void setEditable(bool editable);
  QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_diameter;
  bool m_editable;
  widgets::NetworkImage* m_avatar;
  QWidget* m_badge;  // the edit pencil, a child above the avatar so the picture never hides it
  QImage m_image;
};

// "Novo Cabeçalho de PDF" / "Editar Cabeçalho". Stays open, with what was typed and picked,
// until the save succeeds.
class HeaderFormDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  HeaderFormDialog(WorkspaceSettingsState* state, std::optional<CompanyProfile> profile, ImageFilePicker picker,
                   QWidget* parent = nullptr);

  widgets::InputField* headerName() const { return m_fields[0]; }
  widgets::InputField* companyName() const { return m_fields[1]; }
  widgets::InputField* cnpj() const { return m_fields[2]; }
  widgets::InputField* city() const { return m_fields[3]; }
  widgets::InputField* stateField() const { return m_fields[4]; }
  widgets::InputField* email() const { return m_fields[5]; }
  widgets::InputField* phone() const { return m_fields[6]; }
  widgets::AppButton* saveButton() const { return m_save; }
  LogoPicker* logo() const { return m_logo; }
  QCoro::Task<void> save();
  QCoro::Task<void> pickLogo();

 private:
  WorkspaceSettingsState* m_state;
  std::optional<CompanyProfile> m_profile;
  ImageFilePicker m_picker;
  std::optional<QByteArray> m_picked;
  widgets::InputField* m_fields[7] = {};
  LogoPicker* m_logo;
  widgets::AppButton* m_save;
  widgets::AppButton* m_cancel;
};

// "Nova Taxa" / "Editar Taxa": stays open and busy until the write succeeds.
class FeeFormDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  FeeFormDialog(WorkspaceSettingsState* state, std::optional<WorkspaceFee> fee, QWidget* parent = nullptr);

  widgets::InputField* nameField() const { return m_name; }
  widgets::InputField* valueField() const { return m_value; }
  widgets::SegmentedChoice* typeChoice() const { return m_type; }
  widgets::AppButton* saveButton() const { return m_save; }
  QCoro::Task<void> save();

 private:
  void syncLabel();

  WorkspaceSettingsState* m_state;
  std::optional<WorkspaceFee> m_fee;
  widgets::InputField* m_name;
  widgets::InputField* m_value;
  widgets::SegmentedChoice* m_type;
  widgets::AppButton* m_save;
  widgets::AppButton* m_cancel;
};

// The invite code with "Copiar Código" and "Fechar".
class InviteCodeDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  InviteCodeDialog(const QString& code, QWidget* parent = nullptr);
  QLabel* codeLabel() const { return m_code; }
  widgets::AppButton* copyButton() const { return m_copy; }

 private:
  QLabel* m_code;
  widgets::AppButton* m_copy;
};

// "Aviso de Exclusão!": closes with 1 only when the typed name matches.
class DeleteWorkspaceDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  DeleteWorkspaceDialog(const QString& name, QWidget* parent = nullptr);
  widgets::InputField* nameField() const { return m_field; }
  widgets::AppButton* confirmButton() const { return m_confirm; }

 private:
  QString m_name;
  widgets::InputField* m_field;
  widgets::AppButton* m_confirm;
};

// A question with "Cancelar" and one confirming action; true only when confirmed.
QCoro::Task<bool> confirmAction(QWidget* anchor, const QString& title, const QString& text, const QString& action,
                                const QColor& actionForeground, const QColor& actionBackground);

}  // namespace brivanta::screens
