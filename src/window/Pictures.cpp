/*
 * Draws the program's pictures in code: the 16x16 toolbar and tree images, three file list
 * fallbacks and the program emblem at several sizes. The public functions map an enum value to a
 * paint function through tables in enum order and hand it to Paint16. Paint16 makes a transparent
 * canvas at the device pixel ratio, runs the paint function in logical 16-pixel coordinates and
 * returns the pixmap. Paint functions build shared motifs such as the box, page, folder, monitor
 * and globe out of pixel helpers. A Smooth guard antialiases only the curved parts, and crisp
 * masks keep small gears and leaves sharp. An index out of range gives a null pixmap, a null
 * QString or an empty key.
 */
#include "Pictures.h"

#include <QColor>
#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRect>
#include <QtMath>
#include <initializer_list>
#include <vector>

namespace zb {

namespace {

// ---------------------------------------------------------------------------
// Colours. Paper is off-white on purpose: the toolbar keys out pure white.

constexpr QRgb kPaper = 0xFFFAFAFA;
constexpr QRgb kPaperShade = 0xFFE6E8EC;
constexpr QRgb kPageEdge = 0xFF6E7580;
constexpr QRgb kFoldFill = 0xFFD9DDE3;
constexpr QRgb kTextLine = 0xFFA9B1BD;

constexpr QRgb kBoxEdge = 0xFF734518;
constexpr QRgb kLid = 0xFFEDC27E;
constexpr QRgb kLidLight = 0xFFF7DCA8;
constexpr QRgb kBody = 0xFFD9A257;
constexpr QRgb kBodyShade = 0xFFBF8840;
constexpr QRgb kBelt = 0xFF4D9E34;
constexpr QRgb kBeltShade = 0xFF347A22;
constexpr QRgb kBuckleEdge = 0xFF4F5560;
constexpr QRgb kBuckle = 0xFFD5D9DF;

constexpr QRgb kFolderEdge = 0xFF9C7413;
constexpr QRgb kFolderBack = 0xFFE3B43A;
constexpr QRgb kFolderFront = 0xFFF6CF5C;
constexpr QRgb kFolderLight = 0xFFFCE59C;
constexpr QRgb kFolderShade = 0xFFE8BC45;

constexpr QRgb kArrow = 0xFF2F7FD8;
constexpr QRgb kArrowEdge = 0xFF184A86;
constexpr QRgb kPlus = 0xFF3DAA33;
constexpr QRgb kPlusEdge = 0xFF1E6419;
constexpr QRgb kCross = 0xFFE0352B;
constexpr QRgb kCrossEdge = 0xFF8A1410;
constexpr QRgb kSpark = 0xFFFFD23F;
constexpr QRgb kSparkEdge = 0xFFA87800;

constexpr QRgb kSelect = 0xFF3B78D8;
constexpr QRgb kSelectText = 0xFFE4EEFC;
constexpr QRgb kListEdge = 0xFF6A7280;
constexpr QRgb kListText = 0xFF8C95A3;

constexpr QRgb kMetalEdge = 0xFF474D58;
constexpr QRgb kMetal = 0xFFBCC2CB;
constexpr QRgb kMetalLight = 0xFFE3E6EB;
constexpr QRgb kMetalDark = 0xFF8D95A1;
constexpr QRgb kScreen = 0xFF3A7BD0;
constexpr QRgb kScreenLight = 0xFF74A9EC;
constexpr QRgb kLed = 0xFF36C945;
constexpr QRgb kTitleBar = 0xFF3A78C8;

// ---------------------------------------------------------------------------
// Canvas and pixel helpers. Coordinates are logical pixels of a 16x16 grid;
// the painter scales them to the device pixel ratio.

QImage NewCanvas(int size, qreal dpr)
{
    // The negated test also catches NaN, so zero, negative and NaN ratios all fall back to 1.
    if (!(dpr > 0))
        dpr = 1;
    // The 0.001 keeps floating error such as 20.0000001 from rounding up to an extra pixel. For
    // example, 16 at ratio 1.5 gives 24 pixels and 16 at ratio 1.25 gives 20, and the result is
    // never below 1.
    const int pixels = qMax(1, qCeil(size * dpr - 0.001));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on this image works in logical units, so paint functions can
    // address a 16x16 grid at any ratio.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

using PaintFunction = void (*)(QPainter &);

QPixmap Paint16(PaintFunction paint, qreal dpr)
{
    QImage image = NewCanvas(16, dpr);
    {
        QPainter p(&image);
        paint(p);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Setting the canvas's ratio on the pixmap keeps it at a logical size of 16 wherever it is
    // shown.
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    return pixmap;
}

void Fill(QPainter &p, int x, int y, int w, int h, QColor color)
{
    // Empty or negative sizes draw nothing, so callers can pass values such as w − 2 for frames of
    // two pixels or fewer.
    if (w > 0 && h > 0)
        p.fillRect(QRect(x, y, w, h), color);
}

// A rectangle with a one-pixel edge.
void Frame(QPainter &p, int x, int y, int w, int h, QColor edge, QColor fill)
{
    Fill(p, x, y, w, h, edge);
    // The inner fill is inset by one pixel on every side, so a frame 2 pixels wide or tall comes
    // out as edge colour only.
    Fill(p, x + 1, y + 1, w - 2, h - 2, fill);
}

void Clear(QPainter &p, int x, int y, int w, int h)
{
    p.save();
    // The Clear mode makes the pixels transparent whatever colour is filled, and save/restore
    // keeps the mode from leaking into later drawing.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    Fill(p, x, y, w, h, Qt::black);
    p.restore();
}

// Turns antialiasing on for the lifetime of the guard.
class Smooth {
public:
    explicit Smooth(QPainter &p) : p_(p)
    {
        // Because the whole painter state is saved here and restored in the destructor, any pen,
        // brush, clip, transform or composition mode set under the guard is undone too, and
        // DrawLeaf and PaintOpticalDisc depend on this.
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
    }
    ~Smooth() { p_.restore(); }
    Smooth(const Smooth &) = delete;
    Smooth &operator=(const Smooth &) = delete;

private:
    QPainter &p_;
};

// A mark made of pixel rectangles, drawn with a one-pixel outline all round.
using Shape = std::vector<QRect>;

void DrawShape(QPainter &p, const Shape &shape, QColor fill, QColor edge)
{
    // Widening each rectangle by a pixel sideways and, separately, up and down gives an outline
    // without corner pixels. All edges are drawn before any fill, so one rectangle's edge never
    // covers a neighbour's fill.
    for (const QRect &r : shape) {
        p.fillRect(r.adjusted(-1, 0, 1, 0), edge);
        p.fillRect(r.adjusted(0, -1, 0, 1), edge);
    }
    for (const QRect &r : shape)
        p.fillRect(r, fill);
}

Shape DownArrowShape(int cx, int top, int bottom, int shaftHalf, int headHalf)
{
    Shape shape;
    // The shaft runs from top down to headTop, and each head row below it narrows by one pixel per
    // side until it is a single pixel at bottom. Worked example: DownArrowShape(7, 3, 13, 1, 4)
    // has headTop 9, a shaft 3 wide over rows 3 to 8, and head rows 9 to 13 of widths 9, 7, 5, 3
    // and 1.
    const int headTop = bottom - headHalf;
    shape.emplace_back(cx - shaftHalf, top, 2 * shaftHalf + 1, headTop - top);
    for (int i = 0; i <= headHalf; ++i)
        shape.emplace_back(cx - (headHalf - i), headTop + i, 2 * (headHalf - i) + 1, 1);
    return shape;
}

// An arrow pointing both up and down, one pixel wide.
Shape UpDownArrowShape(int cx, int top, int bottom, int headHalf)
{
    Shape shape;
    // The shaft includes both end rows, and the head rows at top + i and bottom − i widen by i, so
    // each tip is a shaft end.
    shape.emplace_back(cx, top, 1, bottom - top + 1);
    for (int i = 1; i <= headHalf; ++i) {
        shape.emplace_back(cx - i, top + i, 2 * i + 1, 1);
        shape.emplace_back(cx - i, bottom - i, 2 * i + 1, 1);
    }
    return shape;
}

Shape PlusShape(int x, int y)
{
    // Two 6x2 bars crossing at their middles fill a 6x6 square.
    return {QRect(x, y + 2, 6, 2), QRect(x + 2, y, 2, 6)};
}

Shape CrossShape(int x, int y)
{
    Shape shape;
    // The two diagonals start at x and at x + 5 and are each two pixels wide, so together they
    // cover 7 columns and 6 rows.
    for (int i = 0; i < 6; ++i) {
        shape.emplace_back(x + i, y + i, 2, 1);
        shape.emplace_back(x + 5 - i, y + i, 2, 1);
    }
    return shape;
}

Shape SparkleShape(int cx, int cy)
{
    return {QRect(cx, cy - 3, 1, 7), QRect(cx - 3, cy, 7, 1), QRect(cx - 1, cy - 1, 3, 3)};
}

Shape BoltShape(int x, int y)
{
    // Each entry is {offset from x, width} for one row, and the rows run downwards from y.
    static constexpr int rows[][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 3}, {1, 6}, {4, 2}, {3, 2},
                                      {3, 1}, {2, 1}};
    Shape shape;
    int row = 0;
    for (const auto &r : rows)
        shape.emplace_back(x + r[0], y + row++, r[1], 1);
    return shape;
}

QRgb Mix(QRgb a, QRgb b, qreal t)
{
    // The mix is linear per channel, so t = 0 gives a, t = 1 gives b and t = 0.5 the midpoint.
    // qRgb makes the result opaque.
    const auto channel = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)),
                channel(qBlue(a), qBlue(b)));
}

// Fills an n x n mask of device pixels spread over the 16x16 picture,
// shaded from top left to bottom right and edged where it meets the outside.
template <typename Inside>
void DrawCrispMask(QPainter &p, int n, int thickness, Inside inside, QRgb edge, QRgb light,
                   QRgb dark)
{
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // inside must also answer for coordinates outside 0..n−1, returning false there, so
            // that pixels on the mask's border are edged.
            if (!inside(x, y))
                continue;
            bool onEdge = false;
            // A pixel counts as edge if any of the four directions reaches the outside within
            // thickness pixels.
            for (int d = 1; d <= thickness && !onEdge; ++d)
                onEdge = !inside(x - d, y) || !inside(x + d, y) || !inside(x, y - d)
                         || !inside(x, y + d);
            // The shade fraction (x + y) / 2n goes from 0 at the top-left corner to just under 1
            // at the bottom-right corner.
            image.setPixel(x, y, onEdge ? edge : Mix(light, dark, qreal(x + y) / (2 * n)));
        }
    }
    // The image fills the 16x16 logical square, so each mask pixel falls on one device pixel when
    // n matches the canvas.
    p.drawImage(QRectF(0, 0, 16, 16), image);
}

// The same for a path, sampled at the centres of the device pixels, so small
// shapes come out sharp instead of blurred by antialiasing.
void DrawCrispPath(QPainter &p, const QPainterPath &path, QRgb edge, QRgb light, QRgb dark)
{
    const qreal dpr = p.device()->devicePixelRatio();
    // This matches NewCanvas's pixel count; for example, ratio 2 gives n = 32 and an edge 2 pixels
    // thick, about one logical pixel.
    const int n = qCeil(16 * dpr - 0.001);
    std::vector<bool> mask(n * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x)
            mask[y * n + x] = path.contains(QPointF((x + 0.5) / dpr, (y + 0.5) / dpr));
    }
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < n && y < n && mask[y * n + x];
    };
    DrawCrispMask(p, n, qMax(1, qRound(dpr)), inside, edge, light, dark);
}

// Small glyphs given as rows of characters; '.' leaves the pixel alone.
struct Ink {
    char key;
    QRgb rgb;
};

void DrawPixels(QPainter &p, int x, int y, std::initializer_list<const char *> rows,
                std::initializer_list<Ink> inks)
{
    int row = 0;
    for (const char *line : rows) {
        // Every character is checked against every ink, so characters without an ink, such as '.',
        // leave the pixel alone, and rows may differ in length.
        for (int col = 0; line[col] != '\0'; ++col) {
            for (const Ink &ink : inks) {
                if (ink.key == line[col])
                    p.fillRect(QRect(x + col, y + row, 1, 1), QColor(ink.rgb));
            }
        }
        ++row;
    }
}

// ---------------------------------------------------------------------------
// Shared motifs.

// The archive box: a cardboard box with an overhanging lid and a green belt.
void DrawBox(QPainter &p, int x, int y, int w, int h)
{
    // The lid is four rows tall and overhangs the body by one pixel on each side. The body starts
    // at y + 3, so it shares the lid's bottom edge row.
    Frame(p, x, y, w, 4, kBoxEdge, kLid);
    Fill(p, x + 1, y + 1, w - 2, 1, kLidLight);
    Frame(p, x + 1, y + 3, w - 2, h - 3, kBoxEdge, kBody);
    Fill(p, x + w - 3, y + 4, 1, h - 5, kBodyShade);

    // Odd widths get a 3-pixel belt and even widths a 2-pixel belt, so the belt sits centred. For
    // example, w = 9 covers x + 3 to x + 5 around the centre x + 4, and w = 12 covers x + 5 and x
    // + 6.
    const int beltWidth = (w % 2) ? 3 : 2;
    const int beltX = x + w / 2 - 1;
    Fill(p, beltX, y + 1, beltWidth, 2, kBelt);
    // The belt skips row y + 3, the edge shared by lid and body.
    Fill(p, beltX, y + 4, beltWidth, h - 5, kBelt);
    Fill(p, beltX + beltWidth - 1, y + 4, 1, h - 5, kBeltShade);
    // The buckle spans rows y + 5 to y + 7, so it is drawn only when the body reaches below them.
    if (h >= 9)
        Frame(p, beltX - 1, y + 5, beltWidth + 2, 3, kBuckleEdge, kBuckle);
}

// A sheet of paper with its top right corner folded over.
void DrawPage(QPainter &p, int x, int y, int w, int h, int fold = 4)
{
    const int foldX = x + w - 1 - fold;
    // For rows above the fold, the page ends further left, which cuts the corner off diagonally.
    // Worked example with x = 0, w = 11 and fold 4: foldX is 6, row 0 ends at column 6, row 3 at
    // column 9, and rows 4 and below end at column 10.
    const auto rightEnd = [&](int row) { return row < fold ? foldX + row : x + w - 1; };
    for (int row = 0; row < h; ++row)
        Fill(p, x, y + row, rightEnd(row) - x + 1, 1, kPageEdge);
    for (int row = 1; row < h - 1; ++row)
        Fill(p, x + 1, y + row, rightEnd(row) - x - 1, 1, kPaper);
    Fill(p, x + 1, y + h - 2, w - 2, 1, kPaperShade);
    // The folded-over triangle grows one pixel per row, and then the two edge lines close it along
    // foldX and along row y + fold.
    for (int row = 1; row < fold; ++row)
        Fill(p, foldX, y + row, row, 1, kFoldFill);
    Fill(p, foldX, y, 1, fold + 1, kPageEdge);
    Fill(p, foldX, y + fold, fold + 1, 1, kPageEdge);
}

void DrawTextLines(QPainter &p, int x, int y, int w, int count, int step = 2)
{
    for (int i = 0; i < count; ++i)
        Fill(p, x, y + i * step, (i == count - 1) ? w - w / 3 : w, 1, kTextLine);
}

void DrawFolder(QPainter &p, int x, int y, int w, int h)
{
    Frame(p, x, y, 7, 3, kFolderEdge, kFolderBack);
    // The body starts at y + 2, on the tab's bottom edge row, so tab and body share that edge.
    Frame(p, x, y + 2, w, h - 2, kFolderEdge, kFolderFront);
    Fill(p, x + 1, y + 3, w - 2, 1, kFolderLight);
    Fill(p, x + 1, y + h - 2, w - 2, 1, kFolderShade);
}

void DrawOpenFolderBack(QPainter &p, int x, int y, int w, int h)
{
    Frame(p, x, y, 7, 3, kFolderEdge, kFolderBack);
    // The back is one pixel narrower, because the front flap's top row reaches one pixel further
    // right.
    Frame(p, x, y + 2, w - 1, h - 2, kFolderEdge, kFolderBack);
}

// The front flap of an open folder leans back, so its top edge sits further
// right than its bottom edge.
void DrawOpenFolderFront(QPainter &p, int x, int y, int w, int h)
{
    const int top = y + 5;
    const int rows = y + h - top;
    for (int row = 0; row < rows; ++row) {
        // lean falls from 1 on the top row to 0 on the bottom one. The left side therefore moves
        // from x + 3 to x, and the right side from x + w − 1 to x + w − 2. Callers pass heights
        // that give 7 or 8 rows.
        const qreal lean = 1.0 - qreal(row) / qreal(rows - 1);
        const int left = x + qRound(3 * lean);
        const int right = x + w - 2 + qRound(lean);
        if (row == 0 || row == rows - 1) {
            Fill(p, left, top + row, right - left + 1, 1, kFolderEdge);
        } else {
            Fill(p, left, top + row, 1, 1, kFolderEdge);
            Fill(p, right, top + row, 1, 1, kFolderEdge);
            // Only the row just under the flap's top edge takes the light colour.
            const QRgb face = row == 1 ? kFolderLight : kFolderFront;
            Fill(p, left + 1, top + row, right - left - 1, 1, face);
        }
    }
}

// A flat list panel; selected rows are drawn highlighted.
void DrawList(QPainter &p, int x, int w, std::initializer_list<bool> selected)
{
    Frame(p, x, 1, w, 14, kListEdge, kPaper);
    // The panel's inside spans rows 2 to 14 and each entry takes 3 rows, so four entries reach row
    // 13.
    int y = 2;
    for (bool on : selected) {
        if (on)
            Fill(p, x + 1, y, w - 2, 3, kSelect);
        Fill(p, x + 2, y + 1, 2, 1, on ? kSelectText : kListEdge);
        Fill(p, x + 5, y + 1, w - 7, 1, on ? kSelectText : kListText);
        y += 3;
    }
}

// A small application window with a blue title bar.
void DrawWindowFrame(QPainter &p, int x, int y, int w, int h)
{
    Frame(p, x, y, w, h, kMetalEdge, kPaper);
    Fill(p, x + 1, y + 1, w - 2, 2, kTitleBar);
    Fill(p, x + w - 3, y + 1, 1, 1, kSelectText);
    Fill(p, x + 1, y + 3, w - 2, 1, kMetalDark);
}

// A monitor of w x h pixels plus a one-row stand beneath it.
void DrawMonitor(QPainter &p, int x, int y, int w, int h)
{
    Frame(p, x, y, w, h, kMetalEdge, kMetal);
    Frame(p, x + 1, y + 1, w - 2, h - 2, kMetalDark, kScreen);
    Fill(p, x + 2, y + 2, w - 4, 1, kScreenLight);
    // The stand is the row directly under the frame, 2 pixels wide around the middle.
    Fill(p, x + w / 2 - 1, y + h, 2, 1, kMetalEdge);
}

void DrawGlobe(QPainter &p, const QRectF &bounds)
{
    Smooth smooth(p);
    // The highlight centre is shifted up and to the left of the middle by a fifth of the size.
    QRadialGradient sea(bounds.center() - QPointF(bounds.width() / 5, bounds.height() / 5),
                        bounds.width() * 0.75);
    sea.setColorAt(0, QColor(0xFF8CC4F5));
    sea.setColorAt(1, QColor(0xFF2266C4));
    p.setPen(QPen(QColor(0xFF17427F), 1));
    p.setBrush(sea);
    p.drawEllipse(bounds);

    QPainterPath clip;
    // The clip is inset half a pixel so the land and grid lines stay within the drawn outline.
    clip.addEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setClipPath(clip);
    // u maps a 15-unit design grid onto the bounds, so the land shapes scale with the globe.
    const qreal u = bounds.width() / 15.0;
    const QPointF o = bounds.topLeft();
    const auto at = [&](qreal px, qreal py) { return o + QPointF(px * u, py * u); };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF4FB046));
    QPainterPath land;
    land.moveTo(at(2.5, 3.5));
    land.cubicTo(at(5.5, 1.5), at(8, 3), at(7, 5.5));
    land.cubicTo(at(6, 7.5), at(8, 9), at(6.5, 11.5));
    land.cubicTo(at(5, 12.5), at(3.5, 9), at(3, 7.5));
    land.cubicTo(at(1.5, 6.5), at(1, 5), at(2.5, 3.5));
    land.moveTo(at(9.5, 5.5));
    land.cubicTo(at(12, 4), at(15, 6), at(13.5, 9));
    land.cubicTo(at(12.5, 11.5), at(10.5, 10), at(10.5, 8.5));
    land.cubicTo(at(9, 7.5), at(8.5, 6.5), at(9.5, 5.5));
    p.drawPath(land);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.8 * u));
    p.drawEllipse(QRectF(at(4.5, 0), at(10.5, 15)));
    p.drawLine(at(0, 7.5), at(15, 7.5));
}

// ---------------------------------------------------------------------------
// Toolbar pictures.

void PaintOpen(QPainter &p)
{
    // The folder back is drawn first, then the box, then the front flap, so the box appears to sit
    // inside the folder.
    DrawOpenFolderBack(p, 0, 4, 16, 12);
    DrawBox(p, 4, 1, 9, 9);
    DrawOpenFolderFront(p, 0, 4, 16, 12);
}

void PaintNew(QPainter &p)
{
    DrawBox(p, 0, 5, 12, 11);
    DrawShape(p, SparkleShape(12, 4), kSpark, kSparkEdge);
}

void PaintSfx(QPainter &p)
{
    DrawBox(p, 0, 5, 12, 11);
    DrawShape(p, BoltShape(8, 1), kSpark, kSparkEdge);
}

void PaintExtAll(QPainter &p)
{
    // The tray the files land in.
    Fill(p, 0, 10, 16, 6, kMetalEdge);
    Fill(p, 1, 10, 14, 4, kMetal);
    Fill(p, 2, 10, 12, 3, kMetalDark);
    Fill(p, 1, 14, 14, 1, kMetalLight);
    DrawBox(p, 1, 0, 13, 9);
    // The arrow runs from row 3 to row 13, through the box and into the tray below it.
    DrawShape(p, DownArrowShape(7, 3, 13, 1, 4), kArrow, kArrowEdge);
}

void PaintExt(QPainter &p)
{
    DrawPage(p, 0, 0, 11, 14);
    DrawTextLines(p, 2, 3, 5, 5);
    DrawShape(p, DownArrowShape(11, 5, 14, 1, 3), kArrow, kArrowEdge);
}

void PaintSelectAll(QPainter &p)
{
    DrawList(p, 0, 16, {true, true, true, true});
}

void PaintInvert(QPainter &p)
{
    DrawList(p, 0, 11, {true, false, true, false});
    DrawShape(p, UpDownArrowShape(13, 2, 13, 2), kArrow, kArrowEdge);
}

void PaintAdd(QPainter &p)
{
    DrawBox(p, 0, 1, 13, 12);
    DrawShape(p, PlusShape(9, 9), kPlus, kPlusEdge);
}

void PaintDel(QPainter &p)
{
    DrawPage(p, 1, 0, 12, 15);
    DrawTextLines(p, 3, 3, 6, 5);
    DrawShape(p, CrossShape(8, 8), kCross, kCrossEdge);
}

void PaintChange(QPainter &p)
{
    DrawBox(p, 0, 6, 11, 10);
    DrawWindowFrame(p, 9, 0, 7, 7);
    // An arrow rising out of the box and turning towards the program.
    DrawShape(p, {QRect(2, 4, 1, 2), QRect(3, 3, 1, 1), QRect(4, 2, 1, 1), QRect(5, 0, 1, 5),
                  QRect(6, 1, 1, 3), QRect(7, 2, 1, 1)},
              kArrow, kArrowEdge);
}

QPainterPath GearPath(QPointF centre, qreal outer, qreal root, int teeth, qreal hole)
{
    QPolygonF outline;
    // For each tooth, four points are taken: a root point before it, two outer points and a root
    // point after it. The tooth top spans 0.4 of a step. Angles run clockwise from straight up,
    // because x uses the sine and y the negative cosine.
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const auto point = [&](qreal r, qreal angle) {
            return centre + QPointF(r * qSin(angle), -r * qCos(angle));
        };
        outline << point(root, a - step * 0.36) << point(outer, a - step * 0.2)
                << point(outer, a + step * 0.2) << point(root, a + step * 0.36);
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    // With the odd-even rule, the added circle is cut out of the gear as a hole.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// Sampling the gear's outline at 16 pixels gives stubby teeth, so the
// smallest size has its own drawing.
void PaintSetting(QPainter &p)
{
    // A ratio of 1.5 or more gives a canvas of at least 24 pixels, which is enough to sample the
    // path. Below that, the hand-made mask with a 1-pixel edge is used.
    if (p.device()->devicePixelRatio() >= 1.5) {
        DrawCrispPath(p, GearPath(QPointF(8, 8), 8, 5.6, 8, 2.2), kMetalEdge, kMetalLight,
                      kMetalDark);
        return;
    }
    static constexpr const char *gear[16] = {
        "......####......",
        "..##..####..##..",
        ".####.####.####.",
        ".##############.",
        "..############..",
        "..############..",
        "#######..#######",
        "######....######",
        "######....######",
        "#######..#######",
        "..############..",
        "..############..",
        ".##############.",
        ".####.####.####.",
        "..##..####..##..",
        "......####......",
    };
    const auto inside = [](int x, int y) {
        return x >= 0 && y >= 0 && x < 16 && y < 16 && gear[y][x] == '#';
    };
    DrawCrispMask(p, 16, 1, inside, kMetalEdge, kMetalLight, kMetalDark);
}

void PaintHelp(QPainter &p)
{
    {
        // The scope ends the antialiasing before the question mark is drawn pixel by pixel.
        Smooth smooth(p);
        QRadialGradient blue(QPointF(6, 5), 11);
        blue.setColorAt(0, QColor(0xFF6FB0F5));
        blue.setColorAt(1, QColor(0xFF2461C4));
        p.setPen(QPen(QColor(0xFF163F84), 1));
        p.setBrush(blue);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    }
    DrawPixels(p, 5, 3,
               {".####.",
                "##..##",
                "....##",
                "...##.",
                "..##..",
                "..##..",
                "......",
                "..##..",
                "..##.."},
               {{'#', kPaper}});
}

// ---------------------------------------------------------------------------
// Tree pictures.

void PaintFloppy(QPainter &p)
{
    Frame(p, 1, 1, 14, 14, 0xFF1C2740, 0xFF34528A);
    // Clearing the corner pixel and adding the two edge pixels beside it gives the outline a cut
    // corner.
    Clear(p, 14, 1, 1, 1);
    Fill(p, 13, 1, 1, 1, 0xFF1C2740);
    Fill(p, 14, 2, 1, 1, 0xFF1C2740);
    Frame(p, 4, 1, 8, 5, kMetalEdge, kMetal);
    Fill(p, 5, 2, 1, 3, kMetalLight);
    Fill(p, 8, 2, 2, 3, 0xFF34528A);
    Fill(p, 3, 8, 10, 6, kPaper);
    Fill(p, 4, 10, 8, 1, kTextLine);
    Fill(p, 4, 12, 6, 1, kTextLine);
}

void PaintRemovable(QPainter &p)
{
    Frame(p, 10, 5, 6, 6, kMetalEdge, kMetal);
    Fill(p, 11, 6, 4, 1, kMetalLight);
    Fill(p, 12, 7, 2, 1, kMetalEdge);
    Fill(p, 12, 9, 2, 1, kMetalEdge);
    Frame(p, 0, 3, 11, 10, 0xFF1F2C4C, 0xFF3F6FC2);
    Fill(p, 1, 4, 9, 1, 0xFF7BA3E3);
    Fill(p, 1, 11, 9, 1, 0xFF2E589E);
    Fill(p, 2, 7, 2, 2, kLed);
}

void DrawDrive(QPainter &p, int y)
{
    // Top face seen from slightly above, then the front with a light.
    Frame(p, 1, y, 14, 4, kMetalEdge, kMetalLight);
    Frame(p, 0, y + 3, 16, 6, kMetalEdge, kMetal);
    Fill(p, 1, y + 7, 14, 1, kMetalDark);
    Fill(p, 2, y + 5, 7, 1, kMetalDark);
    Fill(p, 12, y + 5, 2, 1, kLed);
}

void PaintHardDisk(QPainter &p)
{
    // The hard disk sits lower; the network drive starts at row 1 to leave room for its cable
    // beneath.
    DrawDrive(p, 4);
}

void PaintNetDrive(QPainter &p)
{
    DrawDrive(p, 1);
    Fill(p, 7, 10, 2, 3, kMetalEdge);
    Fill(p, 0, 13, 16, 2, 0xFF2F7A2A);
    Fill(p, 0, 13, 16, 1, kLed);
    Frame(p, 5, 12, 6, 4, kMetalEdge, kMetal);
}

void PaintOpticalDisc(QPainter &p)
{
    Smooth smooth(p);
    QConicalGradient shine(QPointF(8, 8), 45);
    shine.setColorAt(0.00, QColor(0xFFE6E9EE));
    shine.setColorAt(0.15, QColor(0xFFB8E0F0));
    shine.setColorAt(0.30, QColor(0xFFF2F0D0));
    shine.setColorAt(0.50, QColor(0xFFC4C9D1));
    shine.setColorAt(0.65, QColor(0xFFF0C8E8));
    shine.setColorAt(0.80, QColor(0xFFC8F0D4));
    shine.setColorAt(1.00, QColor(0xFFE6E9EE));
    p.setPen(QPen(QColor(0xFF6F7784), 1));
    p.setBrush(shine);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(QColor(0xFF9AA2AE), 1));
    p.setBrush(QColor(0xFFE9ECF0));
    p.drawEllipse(QPointF(8, 8), 3, 3);
    // Drawing with Clear mode and no pen punches a transparent hole in the hub. The Smooth guard
    // restores the mode when the function ends.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
}

void PaintFolder(QPainter &p)
{
    DrawFolder(p, 0, 2, 16, 13);
}

void PaintOpenFolder(QPainter &p)
{
    DrawOpenFolderBack(p, 0, 2, 16, 13);
    Fill(p, 2, 5, 11, 3, kPaper);
    DrawOpenFolderFront(p, 0, 2, 16, 13);
}

void PaintDesktop(QPainter &p)
{
    Frame(p, 0, 1, 16, 11, kMetalEdge, kMetal);
    Fill(p, 1, 2, 14, 9, kMetalDark);
    QLinearGradient sky(0, 2, 0, 10);
    sky.setColorAt(0, QColor(0xFF4A8FE0));
    sky.setColorAt(1, QColor(0xFFA8D4F8));
    p.fillRect(QRect(2, 3, 12, 7), sky);
    {
        Smooth smooth(p);
        // The clip is set under the guard, so it is gone before the frame and stand are filled
        // afterwards.
        p.setClipRect(QRect(2, 3, 12, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF4FAE3E));
        p.drawEllipse(QRectF(4, 7, 14, 8));
        p.setBrush(QColor(0xFF6CC455));
        p.drawEllipse(QRectF(-3, 8, 11, 7));
    }
    Fill(p, 3, 4, 2, 2, kPaper);
    Fill(p, 6, 12, 4, 2, kMetalDark);
    Frame(p, 3, 13, 10, 2, kMetalEdge, kMetal);
    Fill(p, 3, 14, 10, 1, kMetalEdge);
}

void PaintMyNet(QPainter &p)
{
    DrawGlobe(p, QRectF(4.5, 0.5, 11, 11));
    DrawMonitor(p, 0, 7, 9, 7);
    Frame(p, 1, 14, 7, 2, kMetalEdge, kMetal);
}

void PaintNetProvider(QPainter &p)
{
    DrawGlobe(p, QRectF(0.5, 0.5, 15, 15));
}

void PaintNetDomain(QPainter &p)
{
    Fill(p, 3, 6, 10, 1, kMetalEdge);
    Fill(p, 7, 6, 2, 3, kMetalEdge);
    DrawMonitor(p, 0, 0, 7, 6);
    DrawMonitor(p, 9, 0, 7, 6);
    DrawMonitor(p, 4, 9, 8, 6);
}

void PaintNetComputer(QPainter &p)
{
    Frame(p, 3, 0, 10, 16, kMetalEdge, kMetal);
    Fill(p, 4, 1, 8, 1, kMetalLight);
    for (int y : {3, 6}) {
        Frame(p, 4, y, 8, 3, kMetalDark, kMetalLight);
        Fill(p, 5, y + 1, 4, 1, kMetalEdge);
    }
    for (int y : {10, 12})
        Fill(p, 5, y, 6, 1, kMetalDark);
    Fill(p, 10, 14, 1, 1, kLed);
}

void PaintMyComputer(QPainter &p)
{
    DrawMonitor(p, 2, 0, 12, 10);
    Frame(p, 0, 11, 16, 5, kMetalEdge, kMetal);
    Fill(p, 1, 12, 14, 1, kMetalLight);
    Fill(p, 2, 13, 6, 1, kMetalEdge);
    Fill(p, 12, 13, 2, 1, kLed);
}

// ---------------------------------------------------------------------------
// File list fallbacks.

void PaintGenericFile(QPainter &p)
{
    DrawPage(p, 2, 0, 12, 16);
}

void PaintExecutable(QPainter &p)
{
    DrawWindowFrame(p, 0, 2, 16, 12);
    Fill(p, 2, 6, 5, 1, kTextLine);
    Fill(p, 2, 8, 8, 1, kTextLine);
    Fill(p, 2, 10, 6, 1, kTextLine);
}

void PaintArchiveFile(QPainter &p)
{
    DrawPage(p, 2, 0, 12, 16);
    for (int y = 1; y < 8; ++y)
        Fill(p, (y % 2) ? 7 : 8, y, 1, 1, kBoxEdge);
    Fill(p, 3, 8, 10, 4, kBelt);
    Fill(p, 3, 11, 10, 1, kBeltShade);
    Frame(p, 6, 7, 4, 6, kBuckleEdge, kBuckle);
    Fill(p, 7, 9, 2, 2, kBelt);
}

// ---------------------------------------------------------------------------
// The program emblem: the cardboard archive box with its green belt and a
// zelkova twig resting on the lid.

// Zelkova leaves are ovate: widest a third of the way from the stalk.
qreal LeafHalfWidth(qreal t, qreal width)
{
    // The half width is zero at both ends. It peaks where t^0.75 = 0.5, which is at t ≈ 0.40 of
    // the length. t is clamped to 0..1 first.
    return width / 2 * qSin(M_PI * qPow(qBound<qreal>(0, t, 1), 0.75));
}

// A leaf along the x axis from its stalk at the origin to its tip at
// (length, 0), with forward-pointing teeth along both margins.
QPainterPath LeafPath(qreal length, qreal width, int teeth)
{
    const qreal step = 1.0 / teeth;
    const qreal amplitude = width * 0.06;
    QPainterPath path;
    path.moveTo(0, 0);
    for (int side : {-1, 1}) {
        for (int k = 0; k < teeth; ++k) {
            // The upper margin, at negative y, is traced from stalk to tip; the lower margin
            // reverses i so that it runs back from tip to stalk.
            const int i = side < 0 ? k : teeth - 1 - k;
            const qreal t0 = i * step;
            const qreal tip = t0 + step * 0.75;
            // The first and last segments get no tooth, so the stalk and the tip stay smooth.
            const bool toothed = i > 0 && i < teeth - 1;
            if (side < 0) {
                path.lineTo(t0 * length, -LeafHalfWidth(t0, width));
                if (toothed)
                    path.lineTo(tip * length, -LeafHalfWidth(tip, width) - amplitude);
            } else {
                if (toothed)
                    path.lineTo(tip * length, LeafHalfWidth(tip, width) + amplitude);
                path.lineTo(t0 * length, LeafHalfWidth(t0, width));
            }
        }
        if (side < 0)
            path.lineTo(length, 0);
    }
    path.closeSubpath();
    return path;
}

void DrawLeaf(QPainter &p, QPointF stalk, qreal angleDegrees, qreal length, qreal width,
              int teeth, qreal line)
{
    Smooth smooth(p);
    p.translate(stalk);
    p.rotate(angleDegrees);
    // The gradient is set in the leaf's rotated coordinates, so it always runs across the leaf.
    QLinearGradient green(0, -width / 2, 0, width / 2);
    green.setColorAt(0, QColor(0xFF9ADB66));
    green.setColorAt(1, QColor(0xFF3E9230));
    p.setPen(QPen(QColor(0xFF25601B), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(green);
    p.drawPath(LeafPath(length, width, teeth));
    // The midrib, then straight side veins running out into the teeth.
    p.setPen(QPen(QColor(0xFF2E6E21), line, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(length * 0.9, 0));
    p.setPen(QPen(QColor(0xFFC4EEA6), line * 0.7, Qt::SolidLine, Qt::RoundCap));
    const qreal step = 1.0 / teeth;
    for (int i = 1; i < teeth - 1; ++i) {
        const qreal tip = i * step + step * 0.75;
        // Each vein starts 0.16 of the length before its tooth tip, but no nearer the stalk than
        // 0.04. It starts one line width off the midrib and reaches 85% of the half width at the
        // tip.
        const qreal base = qMax<qreal>(0.04, tip - 0.16);
        const qreal reach = LeafHalfWidth(tip, width) * 0.85;
        p.drawLine(QPointF(base * length, -line), QPointF(tip * length, -reach));
        p.drawLine(QPointF(base * length, line), QPointF(tip * length, reach));
    }
}

// The leaf drawn pixel by pixel for the 16 pixel icon.
void DrawPixelLeaf(QPainter &p, int x, int y)
{
    // The eight rows of the glyph are placed with their top-left corner at x, y.
    DrawPixels(p, x, y,
               {"......ee",
                "....eele",
                "...ellme",
                "..ellmge",
                ".ellmgge",
                ".elmgge.",
                ".emgge..",
                "s.eee..."},
               {{'e', 0xFF2A6A1E}, {'l', 0xFF9ADB66}, {'g', 0xFF4FA23A}, {'m', 0xFF2E7A22},
                {'s', 0xFF5A4220}});
}

// The box on a 256 unit grid.
void DrawEmblemBox(QPainter &p)
{
    Smooth smooth(p);
    const QPen edge(QColor(kBoxEdge), 7, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);

    p.setPen(Qt::NoPen);
    // A translucent ellipse under the box serves as its shadow.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(34, 226, 188, 22));

    QPainterPath body;
    body.addRoundedRect(QRectF(42, 128, 172, 106), 10, 10);
    QLinearGradient bodyFill(0, 128, 0, 234);
    bodyFill.setColorAt(0, QColor(0xFFE0AB62));
    bodyFill.setColorAt(1, QColor(0xFFC28544));
    p.setBrush(bodyFill);
    p.drawPath(body);
    p.save();
    // The shading strip is clipped to the body's rounded shape. The outline is drawn only after
    // restore, so the clip does not cut it.
    p.setClipPath(body);
    p.fillRect(QRectF(180, 128, 40, 110), QColor(120, 70, 20, 50));
    p.restore();
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    QLinearGradient lid(0, 100, 0, 140);
    lid.setColorAt(0, QColor(0xFFF7D89E));
    lid.setColorAt(1, QColor(0xFFE2B068));
    p.setBrush(lid);
    // The lid spans y 100 to 140 and so overlaps the top of the body, which starts at 128.
    p.drawRoundedRect(QRectF(26, 100, 204, 40), 10, 10);
    p.setPen(QPen(QColor(255, 248, 225, 160), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(38, 108), QPointF(218, 108));

    QLinearGradient belt(110, 0, 146, 0);
    belt.setColorAt(0, QColor(0xFF66B94A));
    belt.setColorAt(1, QColor(0xFF37852A));
    p.setPen(QPen(QColor(0xFF25601B), 5));
    p.setBrush(belt);
    // The belt comes in two pieces, over the lid and down the body, leaving a gap between 137 and
    // 143.
    p.drawRect(QRectF(110, 103, 36, 34));
    p.drawRect(QRectF(110, 143, 36, 88));

    QLinearGradient buckle(0, 158, 0, 198);
    buckle.setColorAt(0, QColor(0xFFF0F2F5));
    buckle.setColorAt(1, QColor(0xFF9AA2AE));
    p.setPen(QPen(QColor(kBuckleEdge), 6));
    p.setBrush(buckle);
    p.drawRoundedRect(QRectF(100, 158, 56, 40), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(belt);
    // A belt-coloured rectangle inside the buckle makes the belt show through its frame.
    p.drawRect(QRectF(112, 168, 32, 20));
}

void DrawEmblem(QPainter &p, int size)
{
    p.save();
    // The box is drawn on a fixed 256 grid scaled to size. The scale is restored before the
    // leaves, which are placed in pixels.
    p.scale(size / 256.0, size / 256.0);
    DrawEmblemBox(p);
    p.restore();
    // The stalk sits at about 110 of 256 units down, which is on the lid. The line width grows
    // with size but is never below 1, for example 3.2 at 256.
    const QPointF stalk(size * 0.52, size * 0.43);
    const qreal line = qMax<qreal>(1, size / 80.0);
    {
        Smooth smooth(p);
        p.setPen(QPen(QColor(0xFF5A4220), line * 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(stalk, stalk + QPointF(-size * 0.02, size * 0.07));
    }
    // Both leaves share one stalk and get more teeth from size 64 upwards.
    DrawLeaf(p, stalk, -128, size * 0.30, size * 0.16, size >= 64 ? 8 : 5, line);
    DrawLeaf(p, stalk, -52, size * 0.46, size * 0.24, size >= 64 ? 11 : 7, line);
}

// 16 and 24 pixel versions: the box on the pixel grid and a single leaf.
void DrawSmallEmblem(QPainter &p, int size)
{
    const qreal u = size / 16.0;
    const auto px = [&](qreal v) { return qRound(v * u); };
    const auto frame = [&](qreal x, qreal y, qreal w, qreal h, QRgb edge, QRgb fill) {
        // Widths are taken as px(x + w) − px(x), so neighbouring parts meet without gaps or
        // overlaps. At 24 pixels, fill(7, 7, 2, 2) gives x = 11 and width 3.
        Frame(p, px(x), px(y), px(x + w) - px(x), px(y + h) - px(y), edge, fill);
    };
    const auto fill = [&](qreal x, qreal y, qreal w, qreal h, QRgb color) {
        Fill(p, px(x), px(y), px(x + w) - px(x), px(y + h) - px(y), color);
    };
    frame(1, 9, 14, 7, kBoxEdge, kBody);
    fill(12, 10, 1, 5, kBodyShade);
    // The lid is drawn after the body so that it covers the body's top edge.
    frame(0, 6, 16, 4, kBoxEdge, kLid);
    fill(1, 7, 14, 1, kLidLight);
    fill(7, 7, 2, 2, kBelt);
    fill(7, 10, 2, 5, kBelt);
    fill(8, 10, 1, 5, kBeltShade);
    // At 16 pixels the leaf is the pixel glyph; at 24 it is the smooth leaf with five teeth.
    if (size < 20) {
        DrawPixelLeaf(p, 8, 0);
    } else {
        Smooth smooth(p);
        p.setPen(QPen(QColor(0xFF5A4220), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8 * u, 9.5 * u), QPointF(8.4 * u, 7 * u));
        DrawLeaf(p, QPointF(8.4 * u, 7 * u), -48, 9.6 * u, 5.2 * u, 5, 1);
    }
}

QPixmap EmblemPixmap(int size)
{
    // Each size is painted at ratio 1, at its own pixel size.
    QImage image = NewCanvas(size, 1);
    {
        QPainter p(&image);
        // Sizes 16 and 24 use the pixel-grid version, and 32 and up use the full drawing.
        if (size <= 24)
            DrawSmallEmblem(p, size);
        else
            DrawEmblem(p, size);
    }
    return QPixmap::fromImage(image);
}

}  // namespace

// ---------------------------------------------------------------------------

QPixmap ToolbarPicture(ToolbarImage image, qreal dpr)
{
    // Entries must stay in enum order, because the enum value is used as the index.
    static constexpr PaintFunction paint[kToolbarImageCount] = {
        PaintOpen, PaintNew, PaintSfx, PaintExtAll, PaintExt, PaintSelectAll,
        PaintInvert, PaintAdd, PaintDel, PaintChange, PaintSetting, PaintHelp,
    };
    const int index = static_cast<int>(image);
    if (index < 0 || index >= kToolbarImageCount)
        return {};
    return Paint16(paint[index], dpr);
}

const char *ToolbarImageKey(ToolbarImage image)
{
    static constexpr const char *keys[kToolbarImageCount] = {
        "Open", "New", "Sfx", "ExtAll", "Ext", "SelectAll",
        "Invert", "Add", "Del", "Change", "Setting", "Help",
    };
    const int index = static_cast<int>(image);
    // A value out of range gives an empty string, never a null pointer.
    return (index >= 0 && index < kToolbarImageCount) ? keys[index] : "";
}

const char *TreeImageKey(TreeImage image)
{
    static constexpr const char *keys[kTreeImageCount] = {
        "FdDrive", "Removable", "HardDisk", "NetWorkDrv", "CdDrive", "Folder", "OpenFolder",
        "DeskTop", "MyNet", "NetProvider", "NetDomain", "NetComputer", "MyCom",
    };
    const int index = static_cast<int>(image);
    return (index >= 0 && index < kTreeImageCount) ? keys[index] : "";
}

QString TreeThemeIconName(TreeImage image)
{
    // Several tree images share one theme name, since the index only picks an entry.
    static constexpr const char *names[kTreeImageCount] = {
        "media-floppy", "drive-removable-media", "drive-harddisk", "folder-remote",
        "drive-optical", "folder", "folder-open", "user-desktop", "network-workgroup",
        "network-workgroup", "network-workgroup", "network-server", "computer",
    };
    const int index = static_cast<int>(image);
    if (index < 0 || index >= kTreeImageCount)
        return {};
    return QString::fromLatin1(names[index]);
}

QPixmap TreeFallbackPicture(TreeImage image, qreal dpr)
{
    static constexpr PaintFunction paint[kTreeImageCount] = {
        PaintFloppy, PaintRemovable, PaintHardDisk, PaintNetDrive, PaintOpticalDisc,
        PaintFolder, PaintOpenFolder, PaintDesktop, PaintMyNet, PaintNetProvider,
        PaintNetDomain, PaintNetComputer, PaintMyComputer,
    };
    const int index = static_cast<int>(image);
    if (index < 0 || index >= kTreeImageCount)
        return {};
    return Paint16(paint[index], dpr);
}

QPixmap GenericFilePicture(qreal dpr)
{
    return Paint16(PaintGenericFile, dpr);
}

QPixmap ExecutablePicture(qreal dpr)
{
    return Paint16(PaintExecutable, dpr);
}

QPixmap ArchiveFilePicture(qreal dpr)
{
    return Paint16(PaintArchiveFile, dpr);
}

QIcon ProgramIcon()
{
    QIcon icon;
    // One pixmap is added per size, so the icon can pick the nearest one instead of scaling a
    // single image.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(EmblemPixmap(size));
    return icon;
}

}  // namespace zb
