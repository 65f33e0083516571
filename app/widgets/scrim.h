#pragma once

class QWidget;

namespace brivanta::widgets {

// Dims the page behind a modal layer (dialog or bottom sheet) across the layer's whole rect.
void paintScrim(QWidget* layer);

}  // namespace brivanta::widgets
