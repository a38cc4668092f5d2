/*
 * Draws every icon in code with QPainter on a 16 × 16 unit grid, which Render scales to each pixel
 * size. Make renders one painter function at 16, 24, 32 and 48 pixels into a single QIcon, and
 * Application does the same up to 256. OperationPainter maps an index of the operation strip to a
 * drawing built from shared helpers for pages, folders, arrows, letters, a magnifier and bars.
 * Operation keeps each result in a static array, so an image is drawn only on its first request.
 * ForButton reuses strip images for some buttons and draws the others anew on each call.
 */
#include "gui/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <numbers>

namespace Icons {
namespace {

using Painter = std::function<void(QPainter&)>;

// Draws on a 16 × 16 grid at the given pixel size.
QPixmap Render(int size, const Painter& paint) {
    QPixmap pixmap(size, size);
    // Starting transparent keeps everything outside the drawn shapes see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale is set before paint runs, so every drawing works in grid units and its pen widths
    // scale too: at 32 pixels the factor is 2, so the point (8, 8) lands on pixel (16, 16) and a
    // 0.8 pen is 1.6 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    paint(p);
    return pixmap;
}

QIcon Make(const Painter& paint) {
    QIcon icon;
    // Several sizes let QIcon choose the nearest drawn pixmap instead of scaling a single bitmap.
    for (int size : {16, 24, 32, 48}) {
        icon.addPixmap(Render(size, paint));
    }
    return icon;
}

const QColor kInk(0x33, 0x3d, 0x4d);
const QColor kBlue(0x2f, 0x6f, 0xc4);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kRed(0xc9, 0x3c, 0x3c);
const QColor kOrange(0xe8, 0x8a, 0x1a);
const QColor kFolder(0xf0, 0xc0, 0x4a);
const QColor kPaper(0xfb, 0xfb, 0xf6);

// Draws a framed sheet with up to `lines` ruled lines, 2.5 units apart, starting 2.5 units below
// the top; a line that would fall within 1 unit of the bottom is left out. For the 13-unit page at
// top 1.5 in the split image, the four lines fall at 4, 6.5, 9 and 11.5, all above 14.5 - 1 =
// 13.5. With 0 lines only the frame is drawn.
void Page(QPainter& p, QRectF r, int lines = 3) {
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(QColor(0x8a, 0x94, 0xa6), 0.9));
    for (int i = 0; i < lines; ++i) {
        const double y = r.top() + 2.5 + i * 2.5;
        if (y < r.bottom() - 1) {
            p.drawLine(QPointF(r.left() + 1.8, y), QPointF(r.right() - 1.8, y));
        }
    }
}

// Draws the back with its tab in a slightly darker shade, then the front over it in the plain
// shade: a rectangle when closed, or a four-sided shape whose top edge is shifted right when open.
void Folder(QPainter& p, bool open) {
    p.setPen(QPen(QColor(0xa8, 0x7a, 0x10), 0.8));
    p.setBrush(kFolder.darker(110));
    QPainterPath back;
    back.moveTo(1.5, 4);
    back.lineTo(6, 4);
    back.lineTo(7.5, 5.5);
    back.lineTo(14.5, 5.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kFolder);
    if (open) {
        p.drawPolygon(QPolygonF({{3, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
    } else {
        p.drawRect(QRectF(1.5, 7, 13, 6.5));
    }
}

// One round-capped 1.4-unit pen draws both the shaft and the barbs.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // This line starts at the tip and points back toward `from`; turning its angle by plus and
    // minus 35 degrees and cutting it to 3 units gives the two barbs on either side of the shaft.
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(3);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(3);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// Draws bold text centred in `r`. The size is applied under the painter's scale, so the text grows
// with the pixmap like every other shape: 5.5 at 32 pixels comes out twice as large as at 16.
void Letters(QPainter& p, const QString& text, QRectF r, const QColor& color, double size) {
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    font.setPixelSize(1);
    font.setPointSizeF(size);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// The handle starts at 0.7 × radius on each axis, which is about 0.99 of the radius along the
// diagonal, so it leaves the lens at its rim down to the right and runs 3 more units on each axis.
void Magnifier(QPainter& p, QPointF center, double radius) {
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xd8, 0xe8, 0xfa));
    p.drawEllipse(center, radius, radius);
    const QPointF handle = center + QPointF(radius * 0.7, radius * 0.7);
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handle, handle + QPointF(3, 3));
}

// Each bar stands on the line y = 14 and is 2.4 units wide, and the bars start 3.2 units apart
// from x = 2; with four bars the last starts at 11.6 and ends at 14.
void Bars(QPainter& p, std::initializer_list<double> heights, const QColor& color) {
    double x = 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (double h : heights) {
        p.drawRect(QRectF(x, 14 - h, 2.4, h));
        x += 3.2;
    }
}

// Two texts one above the other beside a downward arrow: the image of a sort by some key.
void SortedPair(QPainter& p, const QString& first, const QString& second, const QColor& color) {
    // Each text takes the left 10 units of its half of the grid, which leaves the strip on the
    // right for the arrow at x 13.5.
    Letters(p, first, QRectF(0, 0, 10, 8), color, 5.5);
    Letters(p, second, QRectF(0, 8, 10, 8), color, 5.5);
    Arrow(p, {13.5, 2}, {13.5, 14}, kInk);
}

// Returns the drawing for one strip index. Index 0 and every index without a case, such as 23 to
// 29, fall to the default image. Operation has already mapped indexes outside the strip to 0
// before calling this. None of the lambdas captures anything.
Painter OperationPainter(int index) {
    switch (index) {
        case 1:  // folder
            return [](QPainter& p) { Folder(p, false); };
        case 14:  // open folder
            return [](QPainter& p) { Folder(p, true); };
        case 2:  // sort by text
            return [](QPainter& p) {
                Letters(p, QStringLiteral("A"), QRectF(0, 0, 9, 8), kBlue, 5.5);
                Letters(p, QStringLiteral("Z"), QRectF(0, 8, 9, 8), kBlue, 5.5);
                Arrow(p, {12.5, 2}, {12.5, 14}, kInk);
            };
        case 3:  // sort by length
            return [](QPainter& p) {
                p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
                // Each stroke is 3 units longer and 3.2 units lower than the one before, so the
                // strokes run from 2 to 4 at the top to 2 to 13 at y 12.6.
                for (int i = 0; i < 4; ++i) {
                    p.drawLine(QPointF(2, 3 + i * 3.2), QPointF(4 + i * 3, 3 + i * 3.2));
                }
                Arrow(p, {14, 2}, {14, 14}, kInk);
            };
        case 4:  // sort by words
            return [](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                // Row r holds r + 1 blocks, so the rows hold 1, 2 and 3 blocks from top to bottom.
                for (int row = 0; row < 3; ++row) {
                    for (int w = 0; w <= row; ++w) {
                        p.drawRect(QRectF(1.5 + w * 3.4, 3 + row * 4, 2.6, 2.4));
                    }
                }
                Arrow(p, {14, 2}, {14, 14}, kInk);
            };
        case 5:  // sort by symbols
            return [](QPainter& p) {
                Letters(p, QStringLiteral("#"), QRectF(0, 0, 11, 16), kOrange, 9);
                Arrow(p, {14, 2}, {14, 14}, kInk);
            };
        case 6:  // remove duplicates
            return [](QPainter& p) {
                Page(p, QRectF(1.5, 1.5, 8, 10), 3);
                Page(p, QRectF(6.5, 4.5, 8, 10), 3);
                p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(8.5, 9), QPointF(12.5, 9));
            };
        case 7:  // reverse
            return [](QPainter& p) {
                Arrow(p, {5, 14}, {5, 2}, kBlue);
                Arrow(p, {11, 2}, {11, 14}, kOrange);
            };
        case 8:  // split
            return [](QPainter& p) {
                Page(p, QRectF(1, 1.5, 6.5, 13), 4);
                Page(p, QRectF(9, 1.5, 6, 6), 1);
                Page(p, QRectF(9, 8.5, 6, 6), 1);
            };
        case 9:  // combine two files
            return [](QPainter& p) {
                Page(p, QRectF(1, 1.5, 6, 6), 1);
                Page(p, QRectF(1, 8.5, 6, 6), 1);
                Page(p, QRectF(8.5, 1.5, 6.5, 13), 4);
                // The plus comes after the large page so that it lies over the page's ruled lines.
                Letters(p, QStringLiteral("+"), QRectF(8.5, 5, 6.5, 8), kGreen, 7);
            };
        case 10:  // combine a folder
            return [](QPainter& p) {
                Folder(p, false);
                // The page is drawn after the folder, so it covers the folder's upper right part.
                Page(p, QRectF(7, 1, 7.5, 9), 3);
            };
        case 11:  // find
            return [](QPainter& p) {
                Page(p, QRectF(1.5, 1.5, 9, 12), 4);
                Magnifier(p, {9.5, 9}, 3.3);
            };
        case 12:  // make folders
            return [](QPainter& p) {
                Folder(p, false);
                Letters(p, QStringLiteral("+"), QRectF(4, 6, 8, 8), kGreen, 8);
            };
        case 13:  // clipboard
            return [](QPainter& p) {
                p.setPen(QPen(QColor(0x7a, 0x55, 0x2e), 0.8));
                p.setBrush(QColor(0xc8, 0x96, 0x5a));
                p.drawRoundedRect(QRectF(2.5, 2, 11, 13), 1.2, 1.2);
                Page(p, QRectF(4, 4, 8, 9.5), 3);
                // The clip comes last and covers the board's top edge at y 2; it keeps the grey
                // pen that Page left set.
                p.setBrush(QColor(0x9a, 0xa4, 0xb0));
                p.drawRect(QRectF(5.5, 1, 5, 2.5));
            };
        case 15:  // text file
            return [](QPainter& p) { Page(p, QRectF(3, 1.5, 10, 13), 4); };
        case 16:  // statistics
            return [](QPainter& p) { Bars(p, {4, 9, 6, 12}, kBlue); };
        case 17:  // tools
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(3, 13), QPointF(10, 6));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(11, 5), 2.6, 2.6);
            };
        case 18:  // star
            return [](QPainter& p) {
                QPolygonF star;
                // Ten points alternate between an outer radius of 6.5 and an inner radius of 2.8,
                // π/5 (36 degrees) apart, starting at −π/2. Since y grows downward, point 0 is (8,
                // 8.5 − 6.5) = (8, 2), the top tip, around a centre half a unit below the middle
                // of the grid.
                for (int i = 0; i < 10; ++i) {
                    const double r = i % 2 == 0 ? 6.5 : 2.8;
                    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                    star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
                }
                p.setPen(QPen(QColor(0xb0, 0x80, 0x10), 0.8));
                p.setBrush(kFolder);
                p.drawPolygon(star);
            };
        case 19:  // information
            return [](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBlue);
                p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                // The letter uses the circle's own rectangle, so it is centred in the circle.
                Letters(p, QStringLiteral("i"), QRectF(1.5, 1.5, 13, 13), Qt::white, 8);
            };
        case 20:  // count lines
            return [](QPainter& p) {
                Page(p, QRectF(1.5, 1.5, 9, 13), 4);
                Letters(p, QStringLiteral("3"), QRectF(8, 6, 8, 10), kRed, 7.5);
            };
        case 21:  // trim lines
            return [](QPainter& p) {
                p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
                for (int i = 0; i < 3; ++i) {
                    p.drawLine(QPointF(5, 4 + i * 4), QPointF(11, 4 + i * 4));
                }
                p.setPen(QPen(kRed, 1.2));
                // The blue lines run from x 5 to 11, so they stop 2.5 units short of each red
                // vertical.
                p.drawLine(QPointF(2.5, 2), QPointF(2.5, 14));
                p.drawLine(QPointF(13.5, 2), QPointF(13.5, 14));
            };
        case 22:  // remove empty lines
            return [](QPainter& p) {
                // With 0 lines Page draws only the frame, which leaves room for the two blue lines
                // and the shorter red one between them.
                Page(p, QRectF(2.5, 1.5, 11, 13), 0);
                p.setPen(QPen(kBlue, 1.4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 4.5));
                p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 11.5));
                p.setPen(QPen(kRed, 1.4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(6, 8), QPointF(10, 8));
            };
        case 30:  // sort ignoring case
            return [](QPainter& p) {
                Letters(p, QStringLiteral("A"), QRectF(0, 0, 6, 9), kBlue, 5.5);
                Letters(p, QStringLiteral("a"), QRectF(5, 0, 6, 9), kBlue, 5.5);
                Letters(p, QStringLiteral("Z"), QRectF(2, 8, 9, 8), kBlue, 5.5);
                Arrow(p, {13.5, 2}, {13.5, 14}, kInk);
            };
        case 31:  // natural order
            return [](QPainter& p) {
                SortedPair(p, QStringLiteral("2"), QStringLiteral("10"), kGreen);
            };
        case 32:  // by number
            return [](QPainter& p) {
                SortedPair(p, QStringLiteral("-1"), QStringLiteral("9"), kOrange);
            };
        case 33:  // by language
            return [](QPainter& p) {
                SortedPair(p, QStringLiteral("\u00c4"), QStringLiteral("\u00d6"), kBlue);
            };
        case 34:  // by field
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 0.8));
                p.setBrush(kPaper);
                // The green column is drawn with the page's pen after the page, so it shows as a
                // framed strip from x 4.5 to 7.5 inside the page.
                p.drawRect(QRectF(1.5, 2.5, 9, 11));
                p.setBrush(kGreen);
                p.drawRect(QRectF(4.5, 2.5, 3, 11));
                Arrow(p, {13.5, 2}, {13.5, 14}, kInk);
            };
        case 35:  // shuffle
            return [](QPainter& p) {
                Arrow(p, {2, 3}, {14, 13}, kBlue);
                Arrow(p, {2, 13}, {14, 3}, kOrange);
            };
        default:  // 0: a plain operation
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 0.8));
                p.setBrush(QColor(0x9c, 0xc4, 0xf0));
                p.drawRoundedRect(QRectF(3, 3, 10, 10), 2, 2);
                p.setBrush(kPaper);
                p.drawEllipse(QPointF(8, 8), 2, 2);
            };
    }
}

}  // namespace

// The cache is filled lazily: the first request for an index draws the image and later requests
// return the stored QIcon. A negative index, or one of kOperationImageCount or more, is turned
// into 0 before the array is read.
QIcon Operation(int index) {
    static QIcon cache[kOperationImageCount];
    if (index < 0 || index >= kOperationImageCount) {
        index = 0;
    }
    if (cache[index].isNull()) {
        cache[index] = Make(OperationPainter(index));
    }
    return cache[index];
}

// Browse, Properties and Statistic reuse strip images 14, 19 and 16 and so share their cache;
// every other button is drawn by Make again on each call.
QIcon ForButton(Button button) {
    switch (button) {
        case Button::Browse:
            return Operation(14);
        case Button::Properties:
            return Operation(19);
        case Button::Statistic:
            return Operation(16);
        case Button::Run:
            return Make([](QPainter& p) {
                p.setPen(QPen(kGreen.darker(130), 0.8));
                p.setBrush(kGreen);
                p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
            });
        case Button::Ok:
            return Make([](QPainter& p) {
                p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
            });
        case Button::Cancel:
        // Cancel, Close and Delete share one red cross.
        case Button::Close:
        case Button::Delete:
            return Make([](QPainter& p) {
                p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
                p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
            });
        case Button::Add:
            return Make([](QPainter& p) {
                p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
                p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
            });
        case Button::Up:
            return Make([](QPainter& p) { Arrow(p, {8, 14}, {8, 2}, kBlue); });
        case Button::Down:
            return Make([](QPainter& p) { Arrow(p, {8, 2}, {8, 14}, kBlue); });
    }
    // Every enumerator returns above, so this is reached only with a value outside the enum.
    return Operation(0);
}

// Kept in a function-local static like the strip cache, but rendered at 64, 128 and 256 pixels as
// well as the sizes Make uses.
QIcon Application() {
    static QIcon icon;
    if (icon.isNull()) {
        const Painter paint = [](QPainter& p) {
            p.setPen(Qt::NoPen);
            // The gradient is given in grid units, so it runs diagonally from (0, 0) to (16, 16)
            // at every pixel size.
            QLinearGradient fill(0, 0, 16, 16);
            fill.setColorAt(0, QColor(0x3b, 0x82, 0xd6));
            fill.setColorAt(1, QColor(0x1f, 0x4f, 0x9a));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.2, 3.2);
            p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
            // The lines start at x 3 and end at 3 + width, 2.7 units apart from y 4; the last is
            // at y 12.1 and ends at x 9, left of the arrow at x 13.
            const double widths[] = {7.5, 4.5, 9, 6};
            for (int i = 0; i < 4; ++i) {
                p.drawLine(QPointF(3, 4 + i * 2.7), QPointF(3 + widths[i], 4 + i * 2.7));
            }
            Arrow(p, {13, 3.5}, {13, 12.5}, QColor(0xff, 0xb3, 0x47));
        };
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            icon.addPixmap(Render(size, paint));
        }
    }
    return icon;
}

}  // namespace Icons
