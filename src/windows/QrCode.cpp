#include "windows/QrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace zantoro::windows {
namespace {

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

constexpr int kQuietZone = 4;

} // namespace

QImage QrCodeImage(const std::string& text, int scale)
{
    if (text.empty() || scale < 1)
        return {};
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M));
    if (!code)
        return {};
    const int width = code->width;
    const int side = (width + 2 * kQuietZone) * scale;
    // Scanners expect dark modules on a light ground, whatever the palette.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each byte is the module's colour (1 = dark).
            if (code->data[y * width + x] & 1)
                painter.fillRect((x + kQuietZone) * scale, (y + kQuietZone) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

} // namespace zantoro::windows
