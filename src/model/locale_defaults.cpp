#include "model/locale_defaults.h"

#include "platform/text/codepage.h"

namespace qvorn::model {

namespace {

constexpr std::uint8_t kCharSetDefault = 1;
constexpr std::uint8_t kCharSetGb2312 = 134;
constexpr std::uint32_t kSimplifiedChineseCodePage = 936;

// Positions 0 to 58 of the built-in number formats as an English (United States)
// installation has them; the East Asian positions hold no text.
constexpr std::array<std::u16string_view, kBuiltInFormatCount> kEnglishUsFormats = {
    uR"nf(General)nf",  // 0
    uR"nf(0)nf",  // 1
    uR"nf(0.00)nf",  // 2
    uR"nf(#,##0)nf",  // 3
    uR"nf(#,##0.00)nf",  // 4
    uR"nf($#,##0_);($#,##0))nf",  // 5
    uR"nf($#,##0_);[Red]($#,##0))nf",  // 6
    uR"nf($#,##0.00_);($#,##0.00))nf",  // 7
    uR"nf($#,##0.00_);[Red]($#,##0.00))nf",  // 8
    uR"nf(0%)nf",  // 9
    uR"nf(0.00%)nf",  // 10
    uR"nf(0.00E+00)nf",  // 11
    uR"nf(# ?/?)nf",  // 12
    uR"nf(# ??/??)nf",  // 13
    uR"nf(m/d/yy)nf",  // 14
    uR"nf(d-mmm-yy)nf",  // 15
    uR"nf(d-mmm)nf",  // 16
    uR"nf(mmm-yy)nf",  // 17
    uR"nf(h:mm AM/PM)nf",  // 18
    uR"nf(h:mm:ss AM/PM)nf",  // 19
    uR"nf(h:mm)nf",  // 20
    uR"nf(h:mm:ss)nf",  // 21
    uR"nf(m/d/yy h:mm)nf",  // 22
    uR"nf(\$#,##0_);\(\$#,##0\))nf",  // 23
    uR"nf(\$#,##0_);[Red]\(\$#,##0\))nf",  // 24
    uR"nf(\$#,##0.00_);\(\$#,##0.00\))nf",  // 25
    uR"nf(\$#,##0.00_);[Red]\(\$#,##0.00\))nf",  // 26
    u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",  // 27 to 36
    uR"nf(#,##0_);(#,##0))nf",  // 37
    uR"nf(#,##0_);[Red](#,##0))nf",  // 38
    uR"nf(#,##0.00_);(#,##0.00))nf",  // 39
    uR"nf(#,##0.00_);[Red](#,##0.00))nf",  // 40
    uR"nf(_(* #,##0_);_(* (#,##0);_(* "-"_);_(@_))nf",  // 41
    uR"nf(_($* #,##0_);_($* (#,##0);_($* "-"_);_(@_))nf",  // 42
    uR"nf(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))nf",  // 43
    uR"nf(_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_))nf",  // 44
    uR"nf(mm:ss)nf",  // 45
    uR"nf([h]:mm:ss)nf",  // 46
    uR"nf(mm:ss.0)nf",  // 47
    uR"nf(##0.0E+0)nf",  // 48
    uR"nf(@)nf",  // 49
    u"", u"", u"", u"", u"", u"", u"", u"", u"",  // 50 to 58
};

// The same positions in a Simplified Chinese installation. The currency sign is the
// full-width yen sign U+FFE5; 41 to 44 end with a space.
constexpr std::array<std::u16string_view, kBuiltInFormatCount> kSimplifiedChineseFormats = {
    uR"nf(General)nf",  // 0
    uR"nf(0)nf",  // 1
    uR"nf(0.00)nf",  // 2
    uR"nf(#,##0)nf",  // 3
    uR"nf(#,##0.00)nf",  // 4
    uR"nf("￥"#,##0;"￥"\-#,##0)nf",  // 5
    uR"nf("￥"#,##0;[Red]"￥"\-#,##0)nf",  // 6
    uR"nf("￥"#,##0.00;"￥"\-#,##0.00)nf",  // 7
    uR"nf("￥"#,##0.00;[Red]"￥"\-#,##0.00)nf",  // 8
    uR"nf(0%)nf",  // 9
    uR"nf(0.00%)nf",  // 10
    uR"nf(0.00E+00)nf",  // 11
    uR"nf(#\ ?/?)nf",  // 12
    uR"nf(#\ ??/??)nf",  // 13
    uR"nf(yyyy-m-d)nf",  // 14
    uR"nf(d-mmm-yy)nf",  // 15
    uR"nf(d-mmm)nf",  // 16
    uR"nf(mmm-yy)nf",  // 17
    uR"nf(h:mm\ AM/PM)nf",  // 18
    uR"nf(h:mm:ss\ AM/PM)nf",  // 19
    uR"nf(h:mm)nf",  // 20
    uR"nf(h:mm:ss)nf",  // 21
    uR"nf(yyyy-m-d\ h:mm)nf",  // 22
    uR"nf(\$#,##0_);\(\$#,##0\))nf",  // 23
    uR"nf(\$#,##0_);[Red]\(\$#,##0\))nf",  // 24
    uR"nf(\$#,##0.00_);\(\$#,##0.00\))nf",  // 25
    uR"nf(\$#,##0.00_);[Red]\(\$#,##0.00\))nf",  // 26
    u"",  // 27
    u"",  // 28
    u"",  // 29
    uR"nf(m-d-yy)nf",  // 30
    uR"nf(yyyy"年"m"月"d"日")nf",  // 31
    uR"nf(h"时"mm"分")nf",  // 32
    uR"nf(h"时"mm"分"ss"秒")nf",  // 33
    u"",  // 34
    u"",  // 35
    u"",  // 36
    uR"nf(#,##0;\-#,##0)nf",  // 37
    uR"nf(#,##0;[Red]\-#,##0)nf",  // 38
    uR"nf(#,##0.00;\-#,##0.00)nf",  // 39
    uR"nf(#,##0.00;[Red]\-#,##0.00)nf",  // 40
    uR"nf(_ * #,##0_ ;_ * \-#,##0_ ;_ * "-"_ ;_ @_ )nf",  // 41
    uR"nf(_ "￥"* #,##0_ ;_ "￥"* \-#,##0_ ;_ "￥"* "-"_ ;_ @_ )nf",  // 42
    uR"nf(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )nf",  // 43
    uR"nf(_ "￥"* #,##0.00_ ;_ "￥"* \-#,##0.00_ ;_ "￥"* "-"??_ ;_ @_ )nf",  // 44
    uR"nf(mm:ss)nf",  // 45
    uR"nf([h]:mm:ss)nf",  // 46
    uR"nf(mm:ss.0)nf",  // 47
    uR"nf(##0.0E+0)nf",  // 48
    uR"nf(@)nf",  // 49
    u"",  // 50
    u"",  // 51
    u"",  // 52
    u"",  // 53
    u"",  // 54
    uR"nf(上午/下午h"时"mm"分")nf",  // 55
    uR"nf(上午/下午h"时"mm"分"ss"秒")nf",  // 56
    uR"nf(yyyy"年"m"月")nf",  // 57
    uR"nf(m"月"d"日")nf",  // 58
};

// By built-in style id: Normal, RowLevel, ColLevel, Comma, Currency, Percent,
// Comma [0], Currency [0], Hyperlink, Followed Hyperlink.
constexpr std::array<std::u16string_view, kBuiltInStyleCount> kEnglishUsStyleNames = {
    u"Normal", u"RowLevel", u"ColLevel", u"Comma", u"Currency", u"Percent",
    u"Comma [0]", u"Currency [0]", u"Hyperlink", u"Followed Hyperlink",
};

constexpr std::array<std::u16string_view, kBuiltInStyleCount> kSimplifiedChineseStyleNames = {
    u"常规", u"RowLevel", u"ColLevel", u"千位分隔", u"货币", u"百分比",
    u"千位分隔[0]", u"百分比[0]", u"超级链接", u"后继超级链接",
};

constexpr LocaleDefaults kEnglishUs{.fontName = u"Arial", .fontCharSet = kCharSetDefault, .fontHeight = 200,
                                    .smallFontHeight = 160, .numberFormats = &kEnglishUsFormats,
                                    .styleNames = &kEnglishUsStyleNames};
constexpr LocaleDefaults kSimplifiedChinese{.fontName = u"宋体", .fontCharSet = kCharSetGb2312, .fontHeight = 240,
                                            .smallFontHeight = 180, .numberFormats = &kSimplifiedChineseFormats,
                                            .styleNames = &kSimplifiedChineseStyleNames};

}  // namespace

DefaultsLocale defaultsLocaleOf(std::uint32_t ansiCodePage) {
  return ansiCodePage == kSimplifiedChineseCodePage ? DefaultsLocale::SimplifiedChinese : DefaultsLocale::EnglishUS;
}

DefaultsLocale currentDefaultsLocale() { return defaultsLocaleOf(text::ansiCodePage()); }

const LocaleDefaults& localeDefaults(DefaultsLocale locale) {
  return locale == DefaultsLocale::SimplifiedChinese ? kSimplifiedChinese : kEnglishUs;
}

}  // namespace qvorn::model
