#include "updates/updatedialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include "updates/changelog.h"
#include "updates/jsonvalue.h"

namespace {

const char* kUpdateStyle = "QPushButton { background-color: #16a34a; color: #DCE4EE; font-weight: bold;"
                           " border: none; border-radius: 6px; padding: 0 12px; }"
                           "QPushButton:hover { background-color: #15803d; }"
                           "QPushButton:disabled { color: #BDBDBD; }";
const char* kLaterStyle = "QPushButton { background-color: #3f3f46; color: #DCE4EE;"
                          " border: none; border-radius: 6px; padding: 0 12px; }"
                          "QPushButton:hover { background-color: #52525b; }"
                          "QPushButton:disabled { color: #BDBDBD; }";

} // namespace

UpdateChangelogDialog::UpdateChangelogDialog(QWidget* parent, const QString& new_version,
                                             const QString& download_url_, const JsonValue& changelog_data_,
                                             const JsonValue& is_forced_, const QString& initial_lang)
    // A window of its own (Qt::Window, not a dialog): not transient for the main window, which
    // stays usable beside it.
    : QDialog(parent, Qt::Window),
      download_url(download_url_),
      changelog_data(json_truth(changelog_data_) ? changelog_data_ : JsonValue::object()),
      is_forced(is_forced_),
      current_lang(initial_lang)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(QStringLiteral("Sorvane - Update Available (v%1)").arg(new_version));
    resize(540, 510);
    setMinimumSize(500, 470);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* hdr = new QHBoxLayout;
    hdr->setContentsMargins(20, 16, 20, 8);
    auto* heading = new QLabel(QStringLiteral("🚀 Version %1 Update").arg(new_version), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("color: #38bdf8; font-size: 18px; font-weight: bold;"));
    hdr->addWidget(heading);
    hdr->addStretch(1);
    lang_btn = new QComboBox(this);
    lang_btn->setObjectName(QStringLiteral("lang_btn"));
    lang_btn->addItems({QStringLiteral("Mizo"), QStringLiteral("English"), QStringLiteral("Hindi")});
    lang_btn->setCurrentText(current_lang);
    lang_btn->setFixedSize(100, 28);
    // Its list paints its entries by the application's style sheet, in the list's own colours;
    // the default delegate would take the menu button's text colour.
    lang_btn->setItemDelegate(new QStyledItemDelegate(lang_btn));
    connect(lang_btn, &QComboBox::textActivated, this, &UpdateChangelogDialog::on_lang_switch);
    hdr->addWidget(lang_btn);
    root->addLayout(hdr);

    auto* prompt_row = new QHBoxLayout;
    prompt_row->setContentsMargins(22, 4, 22, 8);
    lbl_prompt = new QLabel(this);
    lbl_prompt->setObjectName(QStringLiteral("lbl_prompt"));
    lbl_prompt->setTextFormat(Qt::PlainText);
    lbl_prompt->setWordWrap(true);
    lbl_prompt->setMaximumWidth(480);
    lbl_prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_prompt->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    // Wide up to the wrap length, so a long prompt wraps at 480 pixels, not at its own hint.
    lbl_prompt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    prompt_row->addWidget(lbl_prompt, 1);
    prompt_row->addStretch(0);
    root->addLayout(prompt_row);

    auto* notes_row = new QHBoxLayout;
    notes_row->setContentsMargins(20, 4, 20, 4);
    notes_box = new QScrollArea(this);
    notes_box->setObjectName(QStringLiteral("notes_box"));
    notes_box->setWidgetResizable(true);
    notes_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes_box->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("notes_inner"));
    notes_layout_ = new QVBoxLayout(inner);
    notes_layout_->setContentsMargins(10, 5, 10, 5);
    notes_layout_->setSpacing(10);
    notes_layout_->addStretch(1);
    notes_box->setWidget(inner);
    notes_box->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    notes_row->addWidget(notes_box);
    root->addLayout(notes_row, 1);
    apply_frame_colour();

    auto* btn_box = new QHBoxLayout;
    btn_box->setContentsMargins(20, 16, 20, 16);
    btn_box->setSpacing(8);
    if (!forced()) {
        btn_later = new QPushButton(QStringLiteral("Later"), this);
        btn_later->setObjectName(QStringLiteral("btn_later"));
        btn_later->setFixedHeight(38);
        btn_later->setStyleSheet(QString::fromLatin1(kLaterStyle));
        btn_later->setAutoDefault(false);
        connect(btn_later, &QPushButton::clicked, this, &QWidget::close);
        btn_box->addWidget(btn_later, 1);
    }
    btn_update = new QPushButton(QStringLiteral("Update Now ⚡"), this);
    btn_update->setObjectName(QStringLiteral("btn_update"));
    btn_update->setFixedHeight(38);
    btn_update->setStyleSheet(QString::fromLatin1(kUpdateStyle));
    btn_update->setAutoDefault(false);
    connect(btn_update, &QPushButton::clicked, this, &UpdateChangelogDialog::start_silent_update);
    btn_box->addWidget(btn_update, 1);
    root->addLayout(btn_box);

    refresh_content();
    // A parent makes Qt name the main window as the transient parent; the window has none.
    create();
    windowHandle()->setTransientParent(nullptr);
    show();
}

bool UpdateChangelogDialog::forced() const
{
    return json_truth(is_forced);
}

void UpdateChangelogDialog::on_lang_switch(const QString& choice)
{
    current_lang = choice;
    // Keeps the menu in step when the switch comes from code rather than from the menu.
    if (lang_btn->currentText() != choice)
        lang_btn->setCurrentText(choice);
    refresh_content();
}

void UpdateChangelogDialog::refresh_content()
{
    const ChangelogTexts texts = choose_changelog_texts(changelog_data, current_lang);
    lbl_prompt->setText(texts.prompt);
    btn_update->setText(texts.btn_update);
    if (!forced() && btn_later)
        btn_later->setText(texts.btn_later);

    // Old note labels go at once, so the box never holds two languages' notes.
    while (notes_layout_->count() > 0) {
        QLayoutItem* item = notes_layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    QWidget* inner = notes_box->widget();
    for (const QString& note : texts.notes) {
        auto* label = new QLabel(note, inner);
        label->setObjectName(QStringLiteral("note"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMaximumWidth(460);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("font-size: 13px;"));
        notes_layout_->addWidget(label);
    }
    notes_layout_->addStretch(1);
}

void UpdateChangelogDialog::reject()
{
    if (forced())
        return;
    QDialog::reject();
}

void UpdateChangelogDialog::closeEvent(QCloseEvent* event)
{
    // Only the user's close control is refused; the program may still close a forced dialog.
    if (forced()) {
        if (event->spontaneous())
            event->ignore();
        else
            event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateChangelogDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange)
        return;
    apply_frame_colour();
    // Widgets with a style sheet of their own keep the palette they were polished with; a new
    // look would otherwise leave the prompt in the old text colour.
    // The children hear of the new palette only after the dialog, hence the queued call.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &UpdateChangelogDialog::repolish_own_styles, Qt::QueuedConnection);
}

void UpdateChangelogDialog::repolish_own_styles()
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString sheet = w->styleSheet();
        if (!sheet.isEmpty()) {
            w->setStyleSheet(QString());
            w->setStyleSheet(sheet);
        }
    }
}

void UpdateChangelogDialog::apply_frame_colour()
{
    if (!notes_box)
        return;
    // The notes frame follows the look: the toolkit's frame grey for a dark or a light window.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QString colour = dark ? QStringLiteral("#2B2B2B") : QStringLiteral("#DBDBDB");
    if (colour == frame_colour_)
        return;
    frame_colour_ = colour;
    notes_box->setStyleSheet(QStringLiteral("QScrollArea#notes_box { background-color: %1; border: none;"
                                            " border-radius: 10px; }"
                                            "QWidget#notes_inner { background: transparent; }")
                                 .arg(colour));
}
