#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/resources/app_icon.h"

// The icon is compiled in and drawn through Qt's SVG plugin: a missing plugin or resource
// would leave the frame and the About box without it.
TEST(AppIconTest, IconRendersAtTheSizesTheProgramUses) {
    const QIcon icon = QuillonIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 65}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_FALSE(image.isNull()) << size;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, image.width() * image.height() / 4) << size;
    }
}
