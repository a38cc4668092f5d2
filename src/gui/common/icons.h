#pragma once

#include <QIcon>
#include <QPixmap>

// The program's images, drawn in code so that they stay sharp at every size and need no
// image files: the operation image strip of the catalogue, button icons and the application
// icon.
namespace Icons {

// Number of images in the operation strip; the catalogue refers to them by index.
inline constexpr int kOperationImageCount = 36;

// Image `index` of the operation strip; an index outside the strip gives image 0.
QIcon Operation(int index);

enum class Button { Browse, Properties, Statistic, Run, Ok, Cancel, Close, Add, Delete, Up, Down };
QIcon ForButton(Button button);

QIcon Application();

}  // namespace Icons
