#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace brivanta {

class StudioState;

namespace studio {
class SegmentedChoice;
}
namespace widgets {
class NumberField;
}

// A margin in millimetres, typed by the app's rule ("12,5"): taken on Enter or when left if it
// is 0 to 35, else refused under the field.
class MarginField : public QWidget {
  Q_OBJECT
 public:
  explicit MarginField(const QString& label, QWidget* parent = nullptr);
  void setValue(double millimetres);
  QLineEdit* edit() const { return m_edit; }

 signals:
  void submitted(double millimetres);

 private:
  QLineEdit* m_edit;
  widgets::NumberField* m_rule;
  std::optional<double> m_value;
};

// A real-valued slider on an integer QSlider, with the value box at its right.
class StepSlider : public QWidget {
  Q_OBJECT
 public:
  StepSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);
  // Shows the value clamped to the range; the box shows `boxText` as given.
  void setValue(double value, const QString& boxText);
  QSlider* slider() const { return m_slider; }
  QLabel* box() const { return m_box; }

 signals:
  void moved(double value);

 private:
  double m_minimum;
  double m_step;
  QSlider* m_slider;
  QLabel* m_box;
};

// The "Propriedades" panel: letterhead, logo size, paper, margins, spacing, font, signatures
// and the quantity column of the item tables.
class StudioRightPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 264;

  StudioRightPanel(StudioState* state, bool inSheet, QWidget* parent = nullptr);

  QComboBox* profileChooser() const { return m_profiles; }
  StepSlider* logoSlider() const { return m_logo; }
  StepSlider* spacingSlider() const { return m_spacing; }
  StepSlider* fontSlider() const { return m_font; }
  studio::SegmentedChoice* paperChoice() const { return m_paper; }
  studio::SegmentedChoice* orientationChoice() const { return m_orientation; }
  MarginField* marginField(int side) const { return m_margins[side]; }  // top, bottom, left, right
  studio::SegmentedChoice* signaturePosition() const { return m_position; }
  QToolButton* addSignatureButton() const { return m_addSignature; }
  QList<QLineEdit*> signatureEdits() const { return m_signatureEdits; }
  QLabel* signaturesHint() const { return m_hint; }
  QWidget* stockTableGroup() const { return m_stockGroup; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // The company, logo, paper, margins, spacing and type sections.
  void buildPageSections(QVBoxLayout* column);
  QWidget* buildSignatures();
  void refresh();
  void refreshSignatures();
  void refreshStockTables();

  QPointer<StudioState> m_state;
  bool m_inSheet;
  QComboBox* m_profiles;
  StepSlider* m_logo;
  studio::SegmentedChoice* m_paper;
  studio::SegmentedChoice* m_orientation;
  MarginField* m_margins[4];
  StepSlider* m_spacing;
  StepSlider* m_font;
  QLabel* m_hint;
  QWidget* m_signatureBody;
  studio::SegmentedChoice* m_position;
  QToolButton* m_addSignature;
  QVBoxLayout* m_signatureList;
  QList<QLineEdit*> m_signatureEdits;
  QWidget* m_stockGroup;
  QVBoxLayout* m_stockList;
  QHash<qint64, studio::SegmentedChoice*> m_quantity;
};

}  // namespace brivanta
