#pragma once

#include <QString>

// A tmpfs of a few blocks mounted on a folder of the test's own, so that a
// test can meet a full disk. It needs the right to mount (root in a
// container that allows it); the test skips when it has none. The file
// system is unmounted when the object goes, and everything on it with it.
class SmallFileSystem
{
public:
    SmallFileSystem() = default;
    ~SmallFileSystem();
    Q_DISABLE_COPY_MOVE(SmallFileSystem)

    // Mounts a tmpfs of `bytes` on the existing folder `folder`; false, with
    // the reason in `error`, when it could not be mounted.
    bool mount(const QString &folder, qint64 bytes, QString *error);
    // Writes the file `name` on it until exactly `blocks` blocks are left.
    bool fill(int blocks, const QString &name = QStringLiteral(".filler"));
    // Removes what `fill` wrote.
    bool remove_filler();
    int free_blocks() const;
    qint64 block_size() const;
    bool unmount();

private:
    QString m_folder;
    QString m_filler;
};
