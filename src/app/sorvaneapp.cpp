/*
 * Builds the main window in a fixed order and keeps small helpers around it: settings come first,
 * and their language and theme choose the texts and the look; then come the widgets, the tree
 * colours and the saved queue, with an update check two seconds later. Settings are read only
 * after any pending save of the same file has finished, and they are written back off the UI
 * thread. The option getters read the current widget values, and the bar helpers map 0..1
 * fractions to integer bar positions.
 */
#include "app/sorvaneapp.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QProgressBar>
#include <QTimer>

#include "app/settings.h"
#include "app/startup.h"
#include "app/theme.h"
#include "common/appdir.h"
#include "common/constants.h"
#include "common/filewriter.h"

const QStringList SorvaneApp::COLUMNS = {QStringLiteral("ID"),     QStringLiteral("Title / URL"),
                                         QStringLiteral("Quality"), QStringLiteral("Status"),
                                         QStringLiteral("Progress"), QStringLiteral("Path")};

static void init_ui_resources()
{
    // The resources live in a static library, so they must be registered by hand.
    Q_INIT_RESOURCE(ui);
}

SorvaneApp::SorvaneApp()
{
    init_ui_resources();
    setObjectName(QStringLiteral("SorvaneApp"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Sorvane - v") + QLatin1String(CURRENT_VERSION));
    resize(960, 780);
    setMinimumSize(890, 720);

    const QString ico_path = get_resource_path(QStringLiteral("app.ico"));
    if (QFileInfo::exists(ico_path))
        setWindowIcon(QIcon(ico_path));

    // Settings are loaded before setup_ui so the widgets are built with the saved language and
    // theme; a missing or non-text key falls back to Mizo and Dark.
    settings = load_settings();
    current_lang = settings_text(settings, "language", QStringLiteral("Mizo"));
    current_theme = settings_text(settings, "theme", QStringLiteral("Dark"));
    set_appearance_mode(current_theme);
    default_save_dir = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));

    setup_ui();
    apply_theme_to_treeview(current_theme);
    load_queue_history();
    // The window is the context of the timer, so the delayed check is dropped if the window is
    // destroyed within the two seconds.
    QTimer::singleShot(2000, this, [this] { check_for_updates_background(); });
}

SorvaneApp::~SorvaneApp() = default;

QString SorvaneApp::get_settings_file()
{
    ensure_app_dir();
    return QDir(app_dir()).filePath(QStringLiteral("app_settings.json"));
}

nlohmann::json SorvaneApp::load_settings()
{
    // An earlier window of this run may still be saving the file.
    const QString path = get_settings_file();
    wait_for_background_saves(path);
    return read_settings_file(path);
}

void SorvaneApp::save_settings()
{
    // Written off the UI thread; a failed write keeps the previous file whole and the window's
    // values for this run.
    save_file_in_background(get_settings_file(), settings_file_text(current_lang, current_theme));
}

QString SorvaneApp::tr(const QString& key, const TextValues& values) const
{
    return translate(current_lang, key, values);
}

QString SorvaneApp::save_dir_var() const
{
    return save_entry->text();
}

QString SorvaneApp::quality_var() const
{
    return quality_menu->currentText();
}

QString SorvaneApp::sub_mode_var() const
{
    return subtitle_menu->currentText();
}

void SorvaneApp::set_appearance_mode(const QString& theme)
{
    QString mode = appearance_mode_for(theme);
    // An unknown text keeps the current look; before any look there is, that is the dark one.
    if (mode.isEmpty() && qApp->styleSheet().isEmpty())
        mode = QStringLiteral("dark");
    if (mode.isEmpty())
        return;
    qApp->setStyleSheet(app_style_sheet(mode));
    QPalette palette = qApp->palette();
    // The light look gets the darker grey #858585 for placeholder text and the dark look the
    // lighter #9E9E9E.
    palette.setColor(QPalette::PlaceholderText, QColor(mode == QLatin1String("light") ? "#858585" : "#9E9E9E"));
    qApp->setPalette(palette);
}

void set_bar_value(QProgressBar* bar, double value)
{
    const double clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    // Adding 0.5 before truncating rounds to the nearest step: 0.456 on a 0..100 bar gives 46, and
    // 1.2 is clamped to 1 and fills the bar.
    bar->setValue(static_cast<int>(clamped * bar->maximum() + 0.5));
}

double bar_value(const QProgressBar* bar)
{
    return static_cast<double>(bar->value()) / bar->maximum();
}
