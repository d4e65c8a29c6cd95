// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_page.h"

#include "notify/program_picture.h"
#include "page_frame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovalin {

// Builds the whole page once: the picture on the left and, beside it, a column with the name and
// version. Qt's parent links own the widgets, and m_name is kept so that productName() can hand it
// out.
AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    QGroupBox* group = AddPageGroup(this, "About");
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(Scaled(this, 24), Scaled(this, 24), 8, 8);
    layout->setSpacing(Scaled(this, 22));
    auto* picture = new QLabel(group);
    picture->setPixmap(ProgramPicture(Scaled(this, 138)));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);

    auto* texts = new QVBoxLayout;
    m_name = new QLabel("Tovalin", group);
    QFont large = m_name->font();
    large.setBold(true);
    // A font sized in pixels reports -1 points, so its pixel size is enlarged instead, in whole
    // numbers: 13 becomes 39 / 2 = 19.
    if (large.pointSizeF() > 0) {
        large.setPointSizeF(large.pointSizeF() * 1.5);
    } else {
        large.setPixelSize(large.pixelSize() * 3 / 2);
    }
    m_name->setFont(large);
    texts->addWidget(m_name);
    texts->addWidget(new QLabel("Version:1.2", group));
    texts->addStretch(1);
    layout->addLayout(texts, 1);
}

} // namespace tovalin
