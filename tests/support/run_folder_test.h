// The shared base of the window tests: every test function runs in a run
// folder of its own, as the program finds it when started from there.
#pragma once

#include "fixture.h"

#include <QObject>

#include <memory>
#include <vector>

namespace fixture {

// Before each test function (QtTest's init) a fresh RunFolder is made the
// working directory, with an empty settings/ folder and, unless the test
// gives no tables, its collection as "data.db", the file the tests open the
// window on. After the function (QtTest's cleanup) the folder goes.
class RunFolderTest : public QObject
{
    Q_OBJECT

protected:
    explicit RunFolderTest(std::vector<Table> collection = {});
    ~RunFolderTest() override;

    // What a test adds to its run folder, which is the working directory.
    virtual void prepare_test() {}
    // What must go before the run folder does, such as a window the test keeps.
    virtual void finish_test() {}

    const RunFolder &run_folder() const { return *m_run; }

private Q_SLOTS:
    void init();
    void cleanup();

private:
    std::vector<Table> m_collection;
    std::unique_ptr<RunFolder> m_run;
};

} // namespace fixture
