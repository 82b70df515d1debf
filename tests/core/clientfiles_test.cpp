// The table of the client files: each row's settings are the store's values of its name,
// and each row's reader takes back what its writer wrote and nothing that another row's
// writer wrote, so that the import may ask the rows in any order.

#include "generate/clientfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/importfile.h"
#include "os/bytesink.h"
#include "settings/settingsstore.h"
#include "tests/support/support.h"

namespace {

std::string Written(const vorn::ClientFileFormat& format, const vorn::AddressList& lines) {
    vorn::StringSink sink;
    format.write(sink, lines);
    return sink.data();
}

TEST(ClientFiles, EachRowHasTheSettingsOfItsName) {
    for (const vorn::ClientFileFormat& format : vorn::kClientFiles) {
        SCOPED_TRACE(format.name);
        const vorn::SettingDef& enabled = vorn::Definition(format.settings.enabled);
        const vorn::SettingDef& fileName = vorn::Definition(format.settings.fileName);
        EXPECT_EQ(std::string(enabled.name), std::string("WriteFile_") + format.name);
        EXPECT_EQ(enabled.kind, vorn::SettingKind::Switch);
        EXPECT_EQ(std::string(fileName.name), std::string("FileName_") + format.name);
        EXPECT_EQ(fileName.kind, vorn::SettingKind::FileName);
    }
}

TEST(ClientFiles, EachReaderTakesItsOwnFileAndNoOther) {
    const vorn::AddressList lists[] = {vorntest::Lines(std::vector<std::string>{}),
                                       vorntest::Lines(vorntest::ExampleLines())};
    for (const vorn::AddressList& lines : lists) {
        for (const vorn::ClientFileFormat& writer : vorn::kClientFiles) {
            const std::string bytes = Written(writer, lines);
            for (const vorn::ClientFileFormat& reader : vorn::kClientFiles) {
                SCOPED_TRACE(std::string(writer.name) + " file, " + reader.name + " reader, " +
                             std::to_string(lines.size()) + " lines");
                vorn::ImportedList out;
                std::string why;
                const vorn::ReadOutcome outcome = reader.read({bytes, false}, out, why);
                if (&reader == &writer) {
                    EXPECT_EQ(outcome, vorn::ReadOutcome::Read) << why;
                    EXPECT_EQ(out.file, writer.file);
                    EXPECT_EQ(out.addresses.size(), lines.size());
                } else {
                    EXPECT_EQ(outcome, vorn::ReadOutcome::NotThisKind) << why;
                }
            }
        }
    }
}

}  // namespace
