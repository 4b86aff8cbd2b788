#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "ui/kit/painters.h"

namespace qv::ui {

// The picture editor's output: strokes burnt into a copy of the decoded
// picture, then encoded. A stroke keeps its points and width as fractions
// of the picture, so the same strokes land on the same spots at any pixel
// size.

// The burnt-in thickness in pixels: the width fraction times the picture's
// pixel width, within 2..24 (wider than on screen, where 18 is the limit).
double burnInThickness(double widthFraction, int pixelWidth);

// A copy of picture with every stroke drawn in order: a single point as a
// filled dot of the thickness, more points as one line through them. The
// picture itself is left unchanged.
QImage burnInStrokes(const QImage& picture, const QList<ImageEditorStroke>& strokes);

// JPEG for a ".jpg" or ".jpeg" source (any case), PNG for every other one.
bool editedImageIsJpeg(const QString& sourcePath);

// A new file in the private temporary folder: "<prefix>_<ms since epoch>.<ext>"
// (a leading "." of the extension is dropped).
QString editedImagePath(const QString& extension, const QString& prefix);

// JPEG at quality 92, else PNG; empty when the codec fails.
QByteArray encodeEditedImage(const QImage& picture, bool isJpeg);

// The decoded picture, or a null image when no codec reads the bytes.
QImage decodeImageBytes(const QByteArray& bytes);

}  // namespace qv::ui
