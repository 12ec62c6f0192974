// The twelve skin pictures of the webs window, drawn in shades of grey: the tint gives them
// their colour and keeps their lightness, so the shading drawn here is what shows.
#pragma once

#include <QImage>
#include <QString>

namespace webs {

// The untinted picture of one skin control, by the control's name ("img", "img21", "img22",
// "img2ImgMin", "img2_Image", "imgClosed", "img23", "img25", "img26", "img27", "img28",
// "img24"); an empty image for any other name.
QImage SkinPicture(const QString& controlName);

}  // namespace webs
