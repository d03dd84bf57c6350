// The document's skeleton and its workbook-level parts: declarations, the root and its
// namespaces, DocumentProperties, OfficeDocumentSettings and ExcelWorkbook.

#include <cstdlib>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using XmlDocumentTest = XmlTest;

constexpr std::string_view kPrologue =
    "<?xml version=\"1.0\"?>\n"
    "<?mso-application progid=\"Excel.Sheet\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">";

// A workbook without worksheets has the four workbook-level parts and nothing more.
TEST_F(XmlDocumentTest, SkeletonOfAWorkbookWithoutWorksheets) {
  std::string text = document();
  ASSERT_TRUE(text.starts_with(kPrologue)) << text.substr(0, 400);
  std::string_view rest = std::string_view(text).substr(kPrologue.size());
  EXPECT_TRUE(rest.starts_with("<DocumentProperties ")) << rest.substr(0, 60);
  EXPECT_TRUE(rest.ends_with("</Styles></Workbook>\n"));
  std::size_t settings = text.find("<OfficeDocumentSettings "), workbookPart = text.find("<ExcelWorkbook ");
  std::size_t styles = text.find("<Styles>");
  EXPECT_LT(settings, workbookPart);
  EXPECT_LT(workbookPart, styles);
  EXPECT_EQ(text.find("<Worksheet"), std::string::npos);
}

TEST_F(XmlDocumentTest, DocumentPropertiesWithAndWithoutTheRegisteredUser) {
  workbook.UserName = text::utf16ToAnsi(u"张三 & co");
  EXPECT_EQ(part("DocumentProperties"),
            "<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\"><LastAuthor>张三 &amp; co</LastAuthor>"
            "<Created>2004-07-15T09:05:00Z</Created><Version>11.5606</Version>"
            "<MorrowVersion>5.1.4.520</MorrowVersion></DocumentProperties>");
  environment.owner = u"Ann <Owner>";
  environment.organization = u"宇宙公司";
  environment.created = 0;
  EXPECT_EQ(part("DocumentProperties"),
            "<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\"><Author>Ann &lt;Owner&gt;</Author>"
            "<LastAuthor>张三 &amp; co</LastAuthor><Created>1970-01-01T00:00:00Z</Created><Company>宇宙公司</Company>"
            "<Version>11.5606</Version><MorrowVersion>5.1.4.520</MorrowVersion></DocumentProperties>");
  environment.created = std::nullopt;
  EXPECT_EQ(elementIn(part("DocumentProperties"), "Created"), "<Created>Invalid DateTime</Created>");
  environment.created = std::int64_t{1} << 62;  // beyond any calendar year the clock library renders
  EXPECT_EQ(elementIn(part("DocumentProperties"), "Created"), "<Created>Invalid DateTime</Created>");
}

// What a control's host supplies: the registered user (installed, or from the
// environment variables), SOURCE_DATE_EPOCH and the display metrics.
TEST_F(XmlDocumentTest, EnvironmentOfAHost) {
  host::HostServices services;
  ::setenv("SOURCE_DATE_EPOCH", "1089882300", 1);
  ::setenv("QVORN_REGISTERED_OWNER", "Ann", 1);
  ::unsetenv("QVORN_REGISTERED_ORGANIZATION");
  xml::XmlEnvironment fromEnvironment = xml::environmentOf(services);
  EXPECT_EQ(fromEnvironment.created, 1089882300);
  EXPECT_EQ(fromEnvironment.owner, u"Ann");
  EXPECT_EQ(fromEnvironment.organization, std::nullopt);
  EXPECT_EQ(fromEnvironment.digitWidth, 8);
  EXPECT_EQ(fromEnvironment.pixelsPerInch, 96);

  services.registeredUser = host::RegisteredUser{u"Bo", u"Org"};
  services.display = host::DisplayMetrics{.pixelsPerInchX = 120, .pixelsPerInchY = 144, .digitWidth = 9};
  ::setenv("SOURCE_DATE_EPOCH", "not a number", 1);
  xml::XmlEnvironment fromHost = xml::environmentOf(services);
  EXPECT_EQ(fromHost.owner, u"Bo");
  EXPECT_EQ(fromHost.organization, u"Org");
  EXPECT_EQ((std::pair{fromHost.digitWidth, fromHost.pixelsPerInch}), (std::pair{9, 144}));
  EXPECT_GT(*fromHost.created, 1700000000);  // the clock

  services.display = host::DisplayMetrics{.pixelsPerInchX = 0, .pixelsPerInchY = 0, .digitWidth = -1};
  xml::XmlEnvironment fallback = xml::environmentOf(services);
  EXPECT_EQ((std::pair{fallback.digitWidth, fallback.pixelsPerInch}), (std::pair{8, 96}));
  ::unsetenv("SOURCE_DATE_EPOCH");
  ::unsetenv("QVORN_REGISTERED_OWNER");
}

TEST_F(XmlDocumentTest, OfficeDocumentSettingsHoldTheWholePalette) {
  model::ColorPalette::instance().setEntry(3, 0x123456);
  std::string settings = part("OfficeDocumentSettings");
  EXPECT_TRUE(settings.starts_with("<OfficeDocumentSettings xmlns=\"urn:schemas-microsoft-com:office:office\">"
                                   "<Colors><Color><Index>0</Index><RGB>#000000</RGB></Color>"
                                   "<Color><Index>1</Index><RGB>#FFFFFF</RGB></Color>"
                                   "<Color><Index>2</Index><RGB>#FF0000</RGB></Color>"
                                   "<Color><Index>3</Index><RGB>#563412</RGB></Color>"
                                   "<Color><Index>4</Index><RGB>#0000FF</RGB></Color>"))
      << settings.substr(0, 400);
  EXPECT_TRUE(settings.ends_with("<Color><Index>55</Index><RGB>#333333</RGB></Color></Colors></OfficeDocumentSettings>"));
  std::size_t colors = 0;
  for (std::size_t at = settings.find("<Color>"); at != std::string::npos; at = settings.find("<Color>", at + 1)) {
    ++colors;
  }
  EXPECT_EQ(colors, 56u);
  workbook.ReadOnlyRecommended = 1;
  EXPECT_TRUE(part("OfficeDocumentSettings").find("office\"><ReadOnlyRecommended/><Colors>") != std::string::npos);
}

// ExcelWorkbook of a workbook fresh from ResetContent, then each setting that changes it.
TEST_F(XmlDocumentTest, ExcelWorkbookSettings) {
  const std::string head = "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">";
  const std::string window = "<WindowHeight>8540</WindowHeight><WindowWidth>11700</WindowWidth>"
                             "<WindowTopX>0</WindowTopX><WindowTopY>0</WindowTopY>";
  const std::string tail = "<ProtectStructure>False</ProtectStructure><ProtectWindows>False</ProtectWindows>"
                           "</ExcelWorkbook>";
  EXPECT_EQ(part("ExcelWorkbook"), head + window + "<DoNotCalculateBeforeSave/>" + tail);

  struct Case {
    const char* what;
    void (*change)(CWorkbook&);
    std::string afterWindow;  // what follows the window sizes, up to ProtectStructure
  };
  const Case cases[] = {
      {"calculation manual", [](CWorkbook& w) { w.Calculation = 0; },
       "<Calculation>ManualCalculation</Calculation><DoNotCalculateBeforeSave/>"},
      {"calculation semi-automatic", [](CWorkbook& w) { w.Calculation = 65535; },
       "<Calculation>SemiAutomaticCalculation</Calculation><DoNotCalculateBeforeSave/>"},
      {"calculation unknown", [](CWorkbook& w) { w.Calculation = 5; }, "<Calculation/><DoNotCalculateBeforeSave/>"},
      {"calculate before save", [](CWorkbook& w) { w.CalculateBeforeSave = 1; }, ""},
      {"iterations", [](CWorkbook& w) { w.MaxIterations = 7; },
       "<DoNotCalculateBeforeSave/><MaxIterations>7</MaxIterations>"},
      {"max change", [](CWorkbook& w) { w.MaxChange = 0.0010000001; },
       "<DoNotCalculateBeforeSave/><MaxChange>0.0010000001</MaxChange>"},
      {"drawing objects placeholders", [](CWorkbook& w) { w.DisplayDrawingObjects = 1; },
       "<DisplayDrawingObjects>PlaceHolders</DisplayDrawingObjects><DoNotCalculateBeforeSave/>"},
      {"drawing objects hidden", [](CWorkbook& w) { w.DisplayDrawingObjects = 2; },
       "<DisplayDrawingObjects>HideAll</DisplayDrawingObjects><DoNotCalculateBeforeSave/>"},
      {"drawing objects without a word", [](CWorkbook& w) { w.DisplayDrawingObjects = 3; },
       "<DoNotCalculateBeforeSave/>"},
      {"flags", [](CWorkbook& w) {
         w.CalculateBeforeSave = 1, w.DateSystem1904 = 1, w.ReferenceStyle = 0, w.Iteration = 1;
         w.PrecisionAsDisplayed = 1, w.SaveLinkValues = 0, w.AcceptLabelsInFormulas = 1;
       },
       "<Date1904/><RefModeR1C1/><Iteration/><PrecisionAsDisplayed/><DoNotSaveLinkValues/><AcceptLabelsInFormulas/>"},
  };
  for (const Case& c : cases) {
    workbook.ResetContent();
    c.change(workbook);
    EXPECT_EQ(part("ExcelWorkbook"), head + window + c.afterWindow + tail) << c.what;
  }

  workbook.ResetContent();
  workbook.WorkbookWindow = model::CWorkbookWindow{};
  workbook.WorkbookWindow.Height = 300;
  workbook.WorkbookWindow.Width = 40000;  // kept in 16 bits: -25536
  workbook.WorkbookWindow.Left = -3;
  workbook.WorkbookWindow.Top = 65536 + 2;
  workbook.WorkbookWindow.DisplayHorizontalScrollBar = 0;
  workbook.WorkbookWindow.DisplayVerticalScrollBar = 0;
  workbook.WorkbookWindow.DisplayWorkbookTabs = 0;
  EXPECT_EQ(part("ExcelWorkbook"),
            head + "<HideHorizontalScrollBar/><HideVerticalScrollBar/><HideWorkbookTabs/>"
                   "<WindowHeight>6000</WindowHeight><WindowWidth>-510720</WindowWidth>"
                   "<WindowTopX>-60</WindowTopX><WindowTopY>40</WindowTopY><DoNotCalculateBeforeSave/>" + tail);
}

// WriteXML through the control's dispatch interface: the same document as UTF-16.
TEST_F(XmlDocumentTest, WriteXmlAnswersTheDocumentAsText) {
  auto control = std::make_shared<CQvornCtrl>();
  control->workbook.InitContent();
  ::setenv("SOURCE_DATE_EPOCH", "1089882300", 1);
  automation::Variant result;
  automation::ErrorInfo error;
  HRESULT hr = dispatchOf(automation::dispatchOf(control)).invoke(33, automation::DISPATCH_METHOD, {}, &result, &error);
  ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(result.type(), automation::VT_BSTR);
  EXPECT_EQ(text::utf16ToUtf8(result.bstr()), document());
  EXPECT_FALSE(control->modified());
}

}  // namespace
}  // namespace qvorn::testing
