#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Where the frame opens and where its new query windows go.
namespace frame_geometry {

// Without a stored geometry: most of the screen's free area, centred.
QRect DefaultFrameGeometry(const QRect& available);
// The geometry stored under "FrameGeometry", or the default on the frame's screen.
void RestoreFrameGeometry(QWidget& frame);
void SaveFrameGeometry(const QWidget& frame);

// A new child window in a viewport of `view` (its own coordinates): `preferred` cut to the
// view, wholly in view, where it is covered least by `covered` (windows that stay above the
// area, such as catalogs) and covers least of `existing` (the other child windows), the
// former counting twice; among equals the first cascade step (`step` apart from the top left).
QRect PlaceNewWindow(const QRect& view, QSize preferred, const QList<QRect>& covered,
                     const QList<QRect>& existing, int step);

}  // namespace frame_geometry
