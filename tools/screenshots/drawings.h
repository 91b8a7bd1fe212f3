// The two drawn pictures of the help pages: the program's logo and the
// diagram of a show's equipment.
#pragma once

#include <QImage>

namespace k21::screenshots {

QImage drawLogo();
QImage drawRig();

}  // namespace k21::screenshots
