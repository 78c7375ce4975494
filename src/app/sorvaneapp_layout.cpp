// The one-pass build of the main window's five bands: header, link card, queue table card,
// action bar and dashboard. Only the table card grows with the window's height.
#include "app/sorvaneapp.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "app/startup.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "common/constants.h"
#include "platform/desktop.h"

namespace {

// Starts from the application's default font and changes only pixel size and weight, so the font
// family always follows the default.
QFont font_of(int pixel_size, bool bold)
{
    QFont f;
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

// A frame that is a rounded card (true) or takes its parent's colour (false).
QFrame* make_frame(QWidget* parent, bool card)
{
    auto* frame = new QFrame(parent);
    // Kept as a dynamic property, so the style sheet chooses the card or plain look through a
    // property selector.
    frame->setProperty("card", card);
    return frame;
}

QLabel* make_label(QWidget* parent, const QString& text, int pixel_size, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font_of(pixel_size, bold));
    // A 28-pixel floor keeps labels level with the 28-pixel menus beside them in the header.
    label->setMinimumHeight(28);
    return label;
}

// A button; `tone` names its own colours in the application's style sheet (the same in both looks).
QPushButton* make_button(QWidget* parent, const QString& text, int width, int height, const char* tone = nullptr)
{
    auto* button = new QPushButton(text, parent);
    // Height is always fixed. Width is fixed only when positive, so a width of 0, as the action
    // bar passes, lets the layout stretch the button up from a 140-pixel minimum.
    button->setFixedHeight(height);
    if (width > 0)
        button->setFixedWidth(width);
    else
        button->setMinimumWidth(140);
    button->setCursor(Qt::PointingHandCursor);
    // A fixed width leaves little room: the style sheet keeps such a button's padding small.
    button->setProperty("compact", width > 0);
    if (tone)
        button->setProperty("tone", QString::fromLatin1(tone));
    return button;
}

QComboBox* make_menu(QWidget* parent, const QStringList& values, const QString& value, int width, int height)
{
    auto* menu = new OptionMenu(parent);
    menu->addItems(values);
    // Like the toolkit's option menu, it grows to show its text in full.
    menu->setMinimumWidth(width);
    menu->setFixedHeight(height);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // indexOf gives -1 when the value is not a choice, for example a saved language that
    // LANG_CHOICES no longer lists.
    const qsizetype index = values.indexOf(value);
    if (index >= 0) {
        menu->setCurrentIndex(static_cast<int>(index));
    } else {
        // A remembered value outside the choices is still what the menu shows.
        menu->setCurrentIndex(-1);
        // Placeholder text shows only while the current index is -1, so the remembered value is
        // displayed without being added as a selectable item.
        menu->setPlaceholderText(value);
    }
    return menu;
}

// A bar of `kind` ("master" or "segment"), whose colours the application's style sheet gives.
QProgressBar* make_bar(QWidget* parent, int height, const char* kind)
{
    auto* bar = new QProgressBar(parent);
    // A range of 10000 steps gives finer resolution than whole percents: one percent is 100 steps.
    bar->setRange(0, 10000);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    // The "bar" property carries the kind, which the style-sheet selectors match.
    bar->setProperty("bar", QString::fromLatin1(kind));
    return bar;
}

// A row (or column) of widgets inside `frame` with the given margins and no spacing of its own:
// every gap is an explicit pad, as with the packer.
template <typename Layout>
Layout* pack_layout(QWidget* frame, int left = 0, int top = 0, int right = 0, int bottom = 0)
{
    // Passing the frame to the constructor installs the layout on it at once, so callers never
    // call setLayout.
    auto* layout = new Layout(frame);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

// Wraps a band in fixed gaps above and below it. Only a band given a non-zero stretch takes spare
// height; of the five calls, only build_table_card passes one.
void add_band(QVBoxLayout* layout, QWidget* band, int top, int bottom, int stretch = 0)
{
    layout->addSpacing(top);
    layout->addWidget(band, stretch);
    layout->addSpacing(bottom);
}

} // namespace

void SorvaneApp::setup_ui()
{
    // The window's own column layout is not kept in a member. Each build step fetches it through
    // layout() and appends its band, so these calls must run after this line and in this
    // top-to-bottom order.
    pack_layout<QVBoxLayout>(this, 15, 0, 15, 0);
    build_header();
    build_link_card();
    build_table_card();
    build_action_bar();
    build_dashboard();
}

void SorvaneApp::build_header()
{
    auto* header_frame = make_frame(this, true);
    auto* row = pack_layout<QHBoxLayout>(header_frame, 10, 6, 10, 6);

    auto* left_box = make_frame(header_frame, false);
    auto* left = pack_layout<QHBoxLayout>(left_box);
    // The logo is optional: a missing file or an image that fails to load leaves only the title,
    // with no logo spacing.
    const QString logo_path = get_resource_path(QStringLiteral("icon.png"));
    if (QFileInfo::exists(logo_path)) {
        const QPixmap logo_img(logo_path);
        if (!logo_img.isNull()) {
            auto* logo = new QLabel(left_box);
            logo->setObjectName(QStringLiteral("logo"));
            // Scaled to 32×32 whatever the source proportions, with smooth filtering.
            logo->setPixmap(logo_img.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            left->addSpacing(4);
            left->addWidget(logo);
            left->addSpacing(8);
        }
    }
    auto* title = make_label(left_box, QStringLiteral("Sorvane"), 17, true);
    title->setObjectName(QStringLiteral("title"));
    left->addWidget(title);

    auto* center_box = make_frame(header_frame, false);
    auto* center = pack_layout<QHBoxLayout>(center_box);
    lbl_lang_text = make_label(center_box, tr("lang_label"), 11, true);
    // The minimum widths of 95 and 85 are only floors; make_menu lets each menu widen to fit
    // longer text.
    lang_menu = make_menu(center_box, LANG_CHOICES, current_lang, 95, 28);
    lbl_theme_text = make_label(center_box, tr("theme_label"), 11, true);
    theme_menu = make_menu(center_box, {QStringLiteral("Dark"), QStringLiteral("Light")}, current_theme, 85, 28);
    center->addSpacing(6);
    center->addWidget(lbl_lang_text);
    center->addSpacing(4);
    center->addWidget(lang_menu);
    // Sums here and in the other builders add two neighbouring pads, so 10 + 4 gives a 14-pixel
    // gap before the theme label.
    center->addSpacing(10 + 4);
    center->addWidget(lbl_theme_text);
    center->addSpacing(4);
    center->addWidget(theme_menu);
    center->addSpacing(4);
    // activated fires only on a user choice, not on the setCurrentIndex inside make_menu, so
    // building the menus never triggers a save. The item text is passed on, so the stored setting
    // is the visible label, such as "Dark".
    connect(lang_menu, &QComboBox::activated, this, [this](int i) { on_language_change(lang_menu->itemText(i)); });
    connect(theme_menu, &QComboBox::activated, this, [this](int i) { on_theme_change(theme_menu->itemText(i)); });

    auto* right_box = make_frame(header_frame, false);
    auto* right = pack_layout<QHBoxLayout>(right_box, 4, 0, 4, 0);
    btn_contact = make_button(right_box, tr("contact_dev"), 135, 30, "contact");
    btn_contact->setFont(font_of(11, true));
    right->addWidget(btn_contact);
    // The button opens the contact link constant through the desktop service.
    connect(btn_contact, &QPushButton::clicked, this,
            [] { desktop().open_url(QUrl(QString::fromLatin1(FACEBOOK_CONTACT_URL))); });

    row->addWidget(left_box);
    // Equal stretches share spare width evenly on both sides of the centre box as the window
    // widens.
    row->addStretch(1);
    row->addWidget(center_box);
    row->addStretch(1);
    row->addWidget(right_box);
    // layout() is the vertical layout made in setup_ui, so this cast holds only once setup_ui has
    // run.
    add_band(static_cast<QVBoxLayout*>(layout()), header_frame, 10, 6);
}

void SorvaneApp::build_link_card()
{
    auto* main_card = make_frame(this, true);
    auto* card = pack_layout<QVBoxLayout>(main_card, 15, 0, 15, 0);

    // Built with the same "limit" argument as update_ui_language, so the first text matches a
    // later relabel.
    lbl_download_url = make_label(main_card, tr("download_url", {{QStringLiteral("limit"), QString::number(max_queue)}}), 12, true);
    card->addSpacing(8);
    card->addWidget(lbl_download_url, 0, Qt::AlignLeft);
    card->addSpacing(4 + 2);

    auto* url_input_frame = make_frame(main_card, false);
    auto* input = pack_layout<QHBoxLayout>(url_input_frame);
    url_entry = new PlaceholderEntry(url_input_frame);
    // A link of any length is kept whole (a line edit cuts at 32767 characters by default).
    url_entry->setMaxLength(std::numeric_limits<int>::max());
    url_entry->setPlaceholderText(tr("url_placeholder"));
    url_entry->setFixedHeight(35);
    url_entry->setFont(font_of(13, false));
    btn_paste = make_button(url_input_frame, tr("paste"), 55, 35);
    btn_add_queue = make_button(url_input_frame, tr("add_queue"), 110, 35, "slate");
    btn_direct_download = make_button(url_input_frame, tr("download_now"), 135, 35, "blue");
    btn_direct_download->setFont(font_of(13, true));
    // Only the entry stretches. The buttons keep their fixed widths and read, left to right:
    // download now, add to queue, paste.
    input->addWidget(url_entry, 1);
    input->addSpacing(6);
    input->addWidget(btn_direct_download);
    input->addWidget(btn_add_queue);
    input->addSpacing(4);
    input->addWidget(btn_paste);
    input->addSpacing(4);
    card->addWidget(url_input_frame);
    connect(btn_paste, &QPushButton::clicked, this, [this] { paste_from_clipboard(); });
    connect(btn_add_queue, &QPushButton::clicked, this, [this] { add_url_to_queue(); });
    connect(btn_direct_download, &QPushButton::clicked, this, [this] { direct_download_now(); });

    auto* opt_frame = make_frame(main_card, false);
    auto* opt = pack_layout<QHBoxLayout>(opt_frame);
    lbl_quality = make_label(opt_frame, tr("quality"), 12, true);
    // Both option menus start at the first entry of their choice lists, not at a remembered value.
    quality_menu = make_menu(opt_frame, QUALITY_CHOICES, QUALITY_CHOICES.first(), 180, 30);
    lbl_subtitle = make_label(opt_frame, tr("subtitle"), 12, true);
    subtitle_menu = make_menu(opt_frame, SUBTITLE_CHOICES, SUBTITLE_CHOICES.first(), 160, 30);
    lbl_save_to = make_label(opt_frame, tr("save_to"), 12, true);
    // The save field starts with default_save_dir as its text.
    save_entry = new QLineEdit(default_save_dir, opt_frame);
    save_entry->setFixedHeight(30);
    btn_browse = make_button(opt_frame, tr("browse"), 65, 30);
    opt->addWidget(lbl_quality);
    opt->addSpacing(4);
    opt->addWidget(quality_menu);
    opt->addSpacing(10);
    opt->addWidget(lbl_subtitle);
    opt->addSpacing(4);
    opt->addWidget(subtitle_menu);
    opt->addSpacing(15);
    opt->addWidget(lbl_save_to);
    opt->addSpacing(4);
    // The save path field takes whatever width remains on the row.
    opt->addWidget(save_entry, 1);
    opt->addSpacing(6);
    opt->addWidget(btn_browse);
    card->addSpacing(2 + 6);
    card->addWidget(opt_frame);
    card->addSpacing(6);
    connect(btn_browse, &QPushButton::clicked, this, [this] { browse_folder(); });

    add_band(static_cast<QVBoxLayout*>(layout()), main_card, 4, 4);
}

void SorvaneApp::build_table_card()
{
    auto* table_card = make_frame(this, true);
    auto* card = pack_layout<QVBoxLayout>(table_card, 8, 8, 8, 8);

    // Kept as a QueueTable locally because right_pressed is declared on that type, while the tree
    // member serves everywhere else.
    auto* table = new QueueTable(table_card);
    tree = table;
    tree->setObjectName(QStringLiteral("queue_table"));
    tree->setColumnCount(static_cast<int>(COLUMNS.size()));
    tree->setHeaderLabels({tr("col_id"), tr("col_title"), tr("col_format"), tr("col_status"), tr("col_progress"),
                           tr("col_path")});
    tree->header()->setMinimumSectionSize(20);
    // Starting widths add up to 825 pixels, from 35 for the id to 170 for the path. The array has
    // six entries, one per heading.
    const int widths[] = {35, 270, 120, 150, 80, 170};
    for (int i = 0; i < COLUMNS.size(); ++i)
        tree->setColumnWidth(i, widths[i]);
    // Header clicks and column dragging are off, so columns stay at the positions the row code
    // writes to: 1 title, 3 status, 4 progress, 5 path.
    tree->header()->setSectionsClickable(false);
    tree->header()->setSectionsMovable(false);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With both scroll bars off, rows past the visible height can only be reached by scrolling the
    // view.
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    card->addWidget(tree);

    // Parented to the window, which owns it and deletes it with itself.
    context_menu = new QMenu(this);
    context_menu->setObjectName(QStringLiteral("context_menu"));
    // Every entry begins with a pictograph written as an emoji.
    QFont menu_font = context_menu->font();
    menu_font.setFamilies(emoji_font_families());
    context_menu->setFont(menu_font);
    // A null pair becomes a separator, giving separators at positions 3, 6 and 9.
    // update_ui_language relabels the actions by those same positions.
    const std::pair<const char*, void (SorvaneApp::*)()> entries[] = {
        {"ctx_pause", &SorvaneApp::pause_selected_task},   {"ctx_resume", &SorvaneApp::resume_selected_task},
        {"ctx_stop", &SorvaneApp::stop_selected_task},     {nullptr, nullptr},
        {"ctx_open_loc", &SorvaneApp::open_file_location}, {"ctx_open_file", &SorvaneApp::open_selected_file},
        {nullptr, nullptr},                                {"ctx_remove", &SorvaneApp::delete_selected_item},
        {"ctx_clear", &SorvaneApp::clear_all_queue},       {nullptr, nullptr},
        {"ctx_props", &SorvaneApp::show_properties}};
    for (const auto& [key, command] : entries) {
        if (!key) {
            context_menu->addSeparator();
            continue;
        }
        QAction* action = context_menu->addAction(tr(QLatin1String(key)));
        // The member pointer is copied through an init-capture because a structured binding cannot
        // be captured directly before C++20.
        connect(action, &QAction::triggered, this, [this, command = command] { (this->*command)(); });
    }
    // The table reports right presses with their position, and the window shows the menu there.
    connect(table, &QueueTable::right_pressed, this, [this](const QPoint& pos) { show_context_menu(pos); });
    // Delete removes a task only while the table has the focus; elsewhere it edits text.
    auto* delete_key = new QShortcut(QKeySequence::Delete, tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(delete_key, &QShortcut::activated, this, [this] { delete_selected_item(); });

    // Stretch 1 makes this the only band that takes the window's spare height.
    add_band(static_cast<QVBoxLayout*>(layout()), table_card, 4, 4, 1);
}

void SorvaneApp::build_action_bar()
{
    auto* action_bar = make_frame(this, false);
    // Fixed at 36 pixels, which leaves 2 pixels around the 32-pixel buttons.
    action_bar->setFixedHeight(36);
    auto* bar = pack_layout<QHBoxLayout>(action_bar);
    // A width of 0 gives these three buttons a 140-pixel minimum and lets the row widen them. The
    // extension button keeps a fixed 135.
    btn_start_all = make_button(action_bar, tr("btn_start_all"), 0, 32, "green");
    btn_start_all->setFont(font_of(13, true));
    btn_clear_comp = make_button(action_bar, tr("btn_clear_comp"), 0, 32, "grey");
    btn_clear_all = make_button(action_bar, tr("btn_clear_all"), 0, 32, "red");
    btn_ext = make_button(action_bar, tr("btn_extension"), 135, 32, "slate");
    btn_ext->setFont(font_of(11, true));
    bar->addWidget(btn_start_all);
    bar->addSpacing(4 + 4);
    bar->addWidget(btn_clear_comp);
    bar->addSpacing(4 + 4);
    bar->addWidget(btn_clear_all);
    bar->addSpacing(4);
    // The stretch pushes the extension button to the right edge.
    bar->addStretch(1);
    bar->addSpacing(4);
    bar->addWidget(btn_ext);
    connect(btn_start_all, &QPushButton::clicked, this, [this] { start_parallel_downloads(); });
    connect(btn_clear_comp, &QPushButton::clicked, this, [this] { clear_completed(); });
    connect(btn_clear_all, &QPushButton::clicked, this, [this] { clear_all_queue(); });
    connect(btn_ext, &QPushButton::clicked, this, [this] { open_extension_folder(); });
    add_band(static_cast<QVBoxLayout*>(layout()), action_bar, 2, 4);
}

void SorvaneApp::build_dashboard()
{
    auto* dash_frame = make_frame(this, true);
    auto* dash = pack_layout<QVBoxLayout>(dash_frame, 15, 0, 15, 0);

    auto* dash_header = make_frame(dash_frame, false);
    auto* head = pack_layout<QHBoxLayout>(dash_header);
    // These starting texts match what reset_dashboard writes, so an idle dashboard looks the same
    // before and after a reset.
    lbl_speed = make_label(dash_header, QStringLiteral("0.0 MB/s"), 22, true);
    lbl_speed->setProperty("accent", true);
    lbl_eta = make_label(dash_header, QStringLiteral("ETA: --:-- • 0%"), 13, true);
    lbl_size_info = make_label(dash_header, tr("idle_ready"), 12, false);
    head->addWidget(lbl_speed);
    head->addSpacing(15);
    head->addWidget(lbl_eta);
    head->addSpacing(15);
    head->addStretch(1);
    head->addWidget(lbl_size_info);
    dash->addSpacing(8);
    dash->addWidget(dash_header);
    dash->addSpacing(2);

    // The overall bar is 10 pixels high; the segment bars below it are 7.
    master_progress = make_bar(dash_frame, 10, "master");
    set_bar_value(master_progress, 0.0);
    dash->addSpacing(4);
    dash->addWidget(master_progress);
    dash->addSpacing(8);

    auto* segment_box = make_frame(dash_frame, false);
    auto* seg = pack_layout<QVBoxLayout>(segment_box);
    lbl_parallel = make_label(segment_box, tr("lbl_parallel"), 11, true);
    lbl_parallel->setProperty("accent", true);
    seg->addWidget(lbl_parallel, 0, Qt::AlignLeft);
    seg->addSpacing(4);
    auto* seg_grid = make_frame(segment_box, false);
    // Each bar is padded by 2 on both sides: 4 between bars, 2 at the ends.
    auto* grid = pack_layout<QHBoxLayout>(seg_grid, 2, 0, 2, 0);
    grid->setSpacing(4);
    // Emptied before filling, so segment_bars holds exactly the bars built here.
    segment_bars.clear();
    // Eight bars, matching the eight values segment_values returns for _update_download_dashboard.
    for (int i = 0; i < 8; ++i) {
        auto* bar = make_bar(seg_grid, 7, "segment");
        set_bar_value(bar, 0.0);
        // Equal stretch factors give the eight bars equal widths.
        grid->addWidget(bar, 1);
        segment_bars.append(bar);
    }
    seg->addWidget(seg_grid);
    dash->addWidget(segment_box);
    dash->addSpacing(10);

    add_band(static_cast<QVBoxLayout*>(layout()), dash_frame, 4, 10);
}
