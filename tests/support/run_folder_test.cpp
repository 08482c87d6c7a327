// The run folder of a window test, made before each test function and
// removed after it.
#include "run_folder_test.h"

#include <QDir>

namespace fixture {

RunFolderTest::RunFolderTest(std::vector<Table> collection)
    : m_collection(std::move(collection))
{
}

RunFolderTest::~RunFolderTest() = default;

void RunFolderTest::init()
{
    m_run = std::make_unique<RunFolder>();
    QDir().mkdir(QStringLiteral("settings"));
    if (!m_collection.empty()) {
        write_collection(QStringLiteral("data.db"), m_collection);
    }
    prepare_test();
}

void RunFolderTest::cleanup()
{
    finish_test();
    m_run.reset();
}

} // namespace fixture
