/*
 * Provides one data-driven check for any code that saves a file. add_file_case_rows declares one
 * row per case. check_file_case runs the given save action against a file prepared for that row,
 * then checks content, mode, owner, link handling and leftover temporaries. It waits for
 * background saves before preparing and after every save, so an earlier write cannot land on the
 * prepared file and checks run only after the save has ended. Under root, the read-only case runs
 * through OrdinaryUser, which returns to root when it goes out of scope.
 */
#include "support/filecases.h"

#include "common/filewriter.h"
#include "support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

enum FileCase { NewUnderUmask077, ModeKept, OwnerKept, SymlinkTarget, ReadOnly, Leftovers };

// The content of files the save must leave alone; the checks compare those files against it.
const QByteArray before = "kept by the user";

mode_t mode_of(const QString& path)
{
    struct stat st {};
    // Only the permission bits, including setuid, setgid and sticky, are kept. A failed stat gives
    // 07777, which no expected mode equals, so a missing file fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// Root may write any file, so for root the read-only case runs as the user "nobody", who owns
// the file and its folder but may not write the file. Only real and effective ids change; the
// saved id stays root, so the test takes root back afterwards.
class OrdinaryUser
{
public:
    explicit OrdinaryUser(const QString& path)
    {
        if (::geteuid() != 0)
            return;
        QString dir = QFileInfo(path).absolutePath();
        // Walks from the folder upward, stopping before "/", and adds search permission for others
        // wherever it is missing so the other user can reach the file. The old modes are
        // remembered so the destructor can put them back.
        for (QString d = dir; d != QStringLiteral("/"); d = QFileInfo(d).absolutePath()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) == 0 && !(st.st_mode & S_IXOTH)) {
                opened_.append({d, st.st_mode & 07777});
                ::chmod(QFile::encodeName(d).constData(), (st.st_mode & 07777) | S_IXOTH);
            }
        }
        // The group must change before the user: once setresuid drops the effective root id,
        // setresgid is no longer allowed. The && chain stops at the first failing step and leaves
        // ok_ false.
        ok_ = ::chown(QFile::encodeName(dir).constData(), nobody, nobody) == 0
              && ::lchown(QFile::encodeName(path).constData(), nobody, nobody) == 0
              && ::setresgid(nobody, nobody, 0) == 0 && ::setresuid(nobody, nobody, 0) == 0;
        // Set even when a step failed, so the destructor still takes root back and restores the
        // modes.
        dir_ = dir;
    }
    ~OrdinaryUser()
    {
        if (dir_.isEmpty())
            return;
        // Taking uid 0 back from the saved id comes first, because it restores the right to change
        // group and owner.
        [[maybe_unused]] int back = ::setresuid(0, 0, 0);
        back = ::setresgid(0, 0, 0);
        back = ::chown(QFile::encodeName(dir_).constData(), 0, 0);
        for (const auto& [d, mode] : opened_)
            ::chmod(QFile::encodeName(d).constData(), mode);
    }
    // True for a process that is not root, where nothing was needed, or when every switching step
    // succeeded.
    bool ok() const { return dir_.isEmpty() || ok_; }

private:
    static constexpr uid_t nobody = 65534;
    QString dir_;
    QList<std::pair<QString, mode_t>> opened_;
    bool ok_ = false;
};

void set_modified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // On failure QVERIFY records it and returns from this helper only.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

void add_file_case_rows()
{
    QTest::addColumn<int>("file_case");
    QTest::newRow("new file under umask 077") << int(NewUnderUmask077);
    QTest::newRow("mode 0600 kept") << int(ModeKept);
    QTest::newRow("owner kept") << int(OwnerKept);
    QTest::newRow("symbolic link: target replaced") << int(SymlinkTarget);
    QTest::newRow("read-only file left as it is") << int(ReadOnly);
    QTest::newRow("leftover temporaries") << int(Leftovers);
}

void check_file_case(const QString& path, const std::function<void()>& save, const QByteArray& saved)
{
    QFETCH(int, file_case);
    wait_for_background_saves();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Each row starts with the folder present and no file left from an earlier row.
    QFile::remove(path);

    switch (file_case) {
    case NewUnderUmask077: {
        // Under umask 077 a new file gets at most 0600. The old mask comes back only after the
        // save has finished, so later rows are not affected.
        const mode_t old_mask = ::umask(077);
        save();
        wait_for_background_saves();
        ::umask(old_mask);
        QCOMPARE(read_file(path), saved);
        QCOMPARE(mode_of(path), mode_t(0600));
        break;
    }
    case ModeKept:
        QVERIFY(write_file(path, before));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        save();
        wait_for_background_saves();
        QCOMPARE(read_file(path), saved);
        QCOMPARE(mode_of(path), mode_t(0600));
        break;
    case OwnerKept: {
        // Only root can save a file that another user owns and keep it theirs.
        if (::geteuid() != 0)
            QSKIP("needs root to save a file another user owns");
        constexpr uid_t nobody = 65534;
        QVERIFY(write_file(path, before));
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
        save();
        wait_for_background_saves();
        QCOMPARE(read_file(path), saved);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_uid, nobody);
        QCOMPARE(st.st_gid, gid_t(nobody));
        break;
    }
    case SymlinkTarget: {
        const QString target = QFileInfo(path).absolutePath() + QStringLiteral("/elsewhere/kept.txt");
        QVERIFY(write_file(target, before));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        // The relative link text resolves against the link's own folder. The save must write
        // through the link, so the link stays, the target receives the content and the target's
        // 0640 mode survives.
        QVERIFY(QFile::link(QStringLiteral("elsewhere/kept.txt"), path));
        save();
        wait_for_background_saves();
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        QCOMPARE(read_file(target), saved);
        QCOMPARE(mode_of(target), mode_t(0640));
        QFile::remove(path);
        QDir(QFileInfo(target).absolutePath()).removeRecursively();
        break;
    }
    case ReadOnly: {
        QVERIFY(write_file(path, before));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        {
            // The inner block ends the user's scope, so root is back before the checks and the
            // clean-up below.
            OrdinaryUser user(path);
            if (!user.ok())
                QSKIP("cannot act as an ordinary user to make a file that may not be written");
            save();
            wait_for_background_saves();
        }
        // The save must leave the file's content and its 0444 mode unchanged.
        QCOMPARE(read_file(path), before);
        QCOMPARE(mode_of(path), mode_t(0444));
        ::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        break;
    }
    case Leftovers: {
        // Left by a run killed between writing and renaming, an hour ago: removed. A temporary
        // written since this run began (another instance's write in progress), the user's own
        // copies under other names and a link are not ours to remove.
        const QString old_temp = path + QStringLiteral(".sorvane-save-aB3xYz");
        const QString fresh_temp = path + QStringLiteral(".sorvane-save-QwErTy");
        const QString backup = path + QStringLiteral(".backup");
        const QString other_name = path + QStringLiteral(".bak");
        const QString link = path + QStringLiteral(".sorvane-save-LnKabc");
        for (const QString& p : {old_temp, fresh_temp, backup, other_name})
            QVERIFY(write_file(p, before));
        // An hour of age marks old_temp as left over. The user's files get the same age to show
        // that age alone does not make a file removable.
        for (const QString& p : {old_temp, backup, other_name})
            set_modified(p, QDateTime::currentDateTime().addSecs(-3600));
        set_modified(fresh_temp, QDateTime::currentDateTime());
        // A link named like a temporary but pointing at the backup must survive the save.
        QVERIFY(QFile::link(QFileInfo(backup).fileName(), link));
        save();
        wait_for_background_saves();
        QCOMPARE(read_file(path), saved);
        QVERIFY(!QFileInfo::exists(old_temp));
        QCOMPARE(read_file(fresh_temp), before);
        QCOMPARE(read_file(backup), before);
        QCOMPARE(read_file(other_name), before);
        QVERIFY(QFileInfo(link).isSymLink());
        const QStringList names = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QFileInfo(path).fileName() + QStringLiteral("*")}, QDir::Files | QDir::System | QDir::Hidden);
        // Five names remain: the saved file, the fresh temporary, .backup, .bak and the link, with
        // old_temp gone.
        QCOMPARE(names.size(), 5);
        for (const QString& p : {fresh_temp, backup, other_name, link})
            QFile::remove(p);
        break;
    }
    }
}
