// The cycle-test documents and their files: exact bytes, refusals that change nothing, kinds by
// extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hwtest/OlvaneDoc.h"
#include "test/support/TempDir.h"

namespace {

// Packs each 32-bit value as four bytes, least significant first, so Bytes({1, 3}) gives 01 00 00
// 00 03 00 00 00. Negative values go through uint32_t, so -2 becomes FE FF FF FF. Every expected
// file image in these tests is built this way.
std::string Bytes(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return out;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line opens it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string,
    // because the stream iterator starts at its end.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OlvaneDoc, NewDocumentsStartWithOneHour)
{
    for (auto kind : {CycleTestKind::Main, CycleTestKind::Relay, CycleTestKind::Sensor, CycleTestKind::Wireless}) {
        auto doc = MakeOlvaneDoc(kind);
        EXPECT_EQ(doc->Kind(), kind);
        // The fields are days, hours, then three more. A new document holds 0 days and 1 hour and
        // has neither a path nor unsaved changes.
        EXPECT_EQ(doc->Settings(), (CYCLE_TEST_SETTINGS{0, 1, 0, 1, 0}));
        EXPECT_FALSE(doc->Modified());
        EXPECT_TRUE(doc->Path().empty());
    }
    // The factory returns the concrete class for each kind, which the casts confirm.
    EXPECT_NE(dynamic_cast<COlvaneRelayDoc*>(MakeOlvaneDoc(CycleTestKind::Relay).get()), nullptr);
    EXPECT_NE(dynamic_cast<COlvaneWirelessDoc*>(MakeOlvaneDoc(CycleTestKind::Wireless).get()), nullptr);
}

TEST(OlvaneDoc, FilesHoldTheVersionAndTheKindsValuesLittleEndian)
{
    CTempDir dir;
    COlvaneRelayDoc relay;
    relay.SetSettings({3, 5, 7, 4, 2});
    EXPECT_TRUE(relay.Modified());
    const std::string relayPath = dir.Path() + "/soak.QelRelayTest";
    // Save returns an empty error on success. It clears Modified, records the path, and makes the
    // title the bare file name.
    ASSERT_FALSE(relay.Save(relayPath));
    EXPECT_FALSE(relay.Modified());
    EXPECT_EQ(relay.Path(), relayPath);
    EXPECT_EQ(relay.Title(), "soak.QelRelayTest");
    // A relay file holds version 1 followed by all five values: 6 × 4 = 24 bytes.
    EXPECT_EQ(ReadFile(relayPath), Bytes({1, 3, 5, 7, 4, 2}));
    EXPECT_EQ(ReadFile(relayPath).size(), 24u);

    COlvaneMainDoc main;
    main.SetSettings({-2, 0x01020304, 60, 4, 2}); // a main document keeps no rate or order
    const std::string mainPath = dir.Path() + "/main.QelMainTest";
    ASSERT_FALSE(main.Save(mainPath));
    // A main file holds the version and only the first three values, 16 bytes, so 4 and 2 are not
    // written.
    EXPECT_EQ(ReadFile(mainPath), Bytes({1, -2, 0x01020304, 60}));
    // Bytes 8..11 hold the hours. 0x01020304 stored as 04 03 02 01 shows the little-endian order.
    EXPECT_EQ(ReadFile(mainPath).substr(8, 4), std::string("\x04\x03\x02\x01", 4));

    // And back.
    COlvaneRelayDoc reopened;
    // A successful Open restores all five values and leaves the document unmodified.
    ASSERT_FALSE(reopened.Open(relayPath));
    EXPECT_EQ(reopened.Settings(), (CYCLE_TEST_SETTINGS{3, 5, 7, 4, 2}));
    EXPECT_FALSE(reopened.Modified());
    COlvaneMainDoc mainAgain;
    ASSERT_FALSE(mainAgain.Open(mainPath));
    EXPECT_EQ(mainAgain.Settings().m_hours, 0x01020304);
    EXPECT_EQ(mainAgain.Settings().m_days, -2);
}

TEST(OlvaneDoc, RefusedFilesChangeNothing)
{
    CTempDir dir;
    // Each case is checked against the size the kind needs: 24 bytes for relay, 16 for main,
    // sensor and wireless. Files shorter than 4 bytes have no version at all.
    const struct {
        CycleTestKind kind;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {CycleTestKind::Relay, Bytes({2, 1, 2, 3, 4, 2}), "version 2, not 1"},
        {CycleTestKind::Main, Bytes({0, 1, 2, 3}), "version 0, not 1"},
        {CycleTestKind::Relay, Bytes({1, 1, 2, 3}), "16 bytes, where version 1 needs 24"},
        {CycleTestKind::Sensor, Bytes({1, 1, 2}), "12 bytes, where version 1 needs 16"},
        {CycleTestKind::Wireless, Bytes({1, 1, 2, 3}).substr(0, 15), "15 bytes, where version 1 needs 16"},
        {CycleTestKind::Main, std::string("\x01\x00", 2), "the file holds no version"},
        {CycleTestKind::Main, std::string(), "the file holds no version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = dir.Path() + "/bad" + TemplateOf(c.kind).extension;
        WriteFile(path, c.bytes);
        auto doc = MakeOlvaneDoc(c.kind);
        // Changing the settings first leaves the document modified with 9 days. A refused Open
        // must keep both the values and the empty path.
        doc->SetSettings({9, 8, 7, 3, 1});
        const auto error = doc->Open(path);
        ASSERT_TRUE(error);
        // The text is the path plus a fixed message. The reason separates a wrong version from a
        // short file.
        EXPECT_EQ(error->Text(), path + ": Unexpected file format.");
        EXPECT_EQ(error->Reason(), c.reason);
        EXPECT_EQ(doc->Settings().m_days, 9);
        EXPECT_TRUE(doc->Path().empty());
        EXPECT_TRUE(doc->Modified()) << "still holding its unsaved changes";
    }
    // Bytes after the values are not the document's business.
    const std::string longer = dir.Path() + "/longer.QelMainTest";
    // A main document reads 20 bytes where it needs 16. The trailing 77 is ignored, and hours come
    // from the third word, giving 2.
    WriteFile(longer, Bytes({1, 0, 2, 0, 77}));
    COlvaneMainDoc doc;
    ASSERT_FALSE(doc.Open(longer));
    EXPECT_EQ(doc.Settings().m_hours, 2);

    // A missing file is refused too, and the path stays the one last opened successfully.
    const auto missing = doc.Open(dir.Path() + "/none.QelMainTest");
    ASSERT_TRUE(missing);
    EXPECT_EQ(doc.Path(), longer);
}

TEST(OlvaneDoc, AFailedSaveKeepsTheDocumentsFileAndChanges)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/kept.QelSensorTest";
    COlvaneSensorDoc doc;
    // Saving the default document first leaves {1, 0, 1, 0} on disk, which the failed save must
    // not touch.
    ASSERT_FALSE(doc.Save(path));
    doc.SetSettings({1, 2, 3, 1, 0});
    // The folder does not exist, so the write fails.
    const auto error = doc.Save(dir.Path() + "/no such folder/other.QelSensorTest");
    ASSERT_TRUE(error);
    EXPECT_NE(error->Message().find("Could not save data in"), std::string::npos) << error->Message();
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Path(), path);
    EXPECT_EQ(ReadFile(path), Bytes({1, 0, 1, 0}));
}

TEST(OlvaneDoc, ChangesAreOnlyValuesThatDiffer)
{
    COlvaneSensorDoc doc;
    // Setting equal values leaves the document unmodified.
    doc.SetSettings(doc.Settings());
    EXPECT_FALSE(doc.Modified());
    doc.SetSettings({0, 1, 0, 4, 2}); // rate and order are no part of a sensor document
    EXPECT_FALSE(doc.Modified());
    doc.SetSettings({0, 1, 1, 1, 0});
    EXPECT_TRUE(doc.Modified());
}

TEST(OlvaneDoc, KindsByExtensionBoardAndName)
{
    // Only the extension decides the kind: directories are ignored and letter case does not
    // matter.
    EXPECT_EQ(KindOfPath("/a/b.QelMainTest"), CycleTestKind::Main);
    EXPECT_EQ(KindOfPath("B.QELRELAYTEST"), CycleTestKind::Relay);
    EXPECT_EQ(KindOfPath("x.qelsensortest"), CycleTestKind::Sensor);
    EXPECT_EQ(KindOfPath("w.QelWirelessTest"), CycleTestKind::Wireless);
    // A name with no dot before the extension, or an unknown extension, yields no kind.
    EXPECT_FALSE(KindOfPath("QelMainTest"));
    EXPECT_FALSE(KindOfPath("x.QelMainConfig"));
    EXPECT_EQ(KindOfBoard(1), CycleTestKind::Relay);
    EXPECT_EQ(KindOfBoard(3), CycleTestKind::Main);
    EXPECT_EQ(KindOfBoard(4), CycleTestKind::Wireless);
    EXPECT_FALSE(KindOfBoard(0));
    // Kind names are matched case-sensitively.
    EXPECT_EQ(ParseKindName("sensor"), CycleTestKind::Sensor);
    EXPECT_FALSE(ParseKindName("Sensor"));
    // The filter strings are compared character for character, spacing included.
    EXPECT_STREQ(TemplateOf(CycleTestKind::Wireless).filter, "Qel Wireless Test Files(*.QelWirelessTest)");
    EXPECT_STREQ(TemplateOf(CycleTestKind::Relay).filter, "Qel Relay Test Files (*.QelRelayTest)");
}

} // namespace
