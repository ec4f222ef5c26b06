// Text services of the toolkit layer: messages and printf formatting in the C
// locale, normalisation and trimming, the leading decimal number, and the
// strict decoders.
//
// Invariants:
//  1. Formatting and number parsing run under a per-thread "C" locale
//     (uselocale), so the learner's LC_NUMERIC never changes "." into ",",
//     whatever setlocale was called with, and the global locale is left
//     alone.
//  2. A decoder either accepts the whole input or returns nullopt; no decoder
//     ever substitutes U+FFFD.
#include "tc_toolkit.h"

#include "tappora.h"

#include <QStringDecoder>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <new>
#include <string>

// The "C" locale object, made once; null only if the C library cannot make
// one, in which case the thread's locale is used as it is.
static locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope
{
  public:
    CLocaleScope()
    {
        if (locale_t c = c_locale())
            old = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (old)
            uselocale(old);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

  private:
    locale_t old = static_cast<locale_t>(0);
};

// Strict UTF-8 to QString; `keepBom` keeps a leading U+FEFF as text.
static std::optional<QString> strict_utf8(const char *bytes, qsizetype len, bool keepBom)
{
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (keepBom)
        flags |= QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder dec(QStringDecoder::Utf8, flags);
    QString s = dec.decode(QByteArrayView(bytes, len));
    if (dec.hasError())
        return std::nullopt;
    return s;
}

// vsnprintf into a 512-byte buffer, again into a heap buffer when the text
// needs more; then strict UTF-8. Empty string on any failure.
static QString format_va(const char *format, va_list args)
{
    if (!format)
        return QString();
    CLocaleScope c;
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    QString result;
    if (n >= 0 && size_t(n) < sizeof small) {
        result = strict_utf8(small, n, true).value_or(QString());
    } else if (n >= 0) {
        std::unique_ptr<char[]> big(new (std::nothrow) char[size_t(n) + 1]);
        if (big && std::vsnprintf(big.get(), size_t(n) + 1, format, again) == n)
            result = strict_utf8(big.get(), n, true).value_or(QString());
    }
    va_end(again);
    return result;
}

QString TCStr(unsigned id)
{
    return QString::fromUtf8(tc_str(id));
}

QString TCSFv(unsigned id, va_list args)
{
    return format_va(tc_str(id), args);
}

QString TCSF(unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    QString s = TCSFv(id, args);
    va_end(args);
    return s;
}

unsigned TCPlural(long long n, unsigned one, unsigned many)
{
    return n == 1 ? one : many;
}

QString TCFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    QString s = format_va(format, args);
    va_end(args);
    return s;
}

void TCUseCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

QString TCNFC(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C);
}

QString TCTrim(const QString &s)
{
    return s.trimmed();
}

// Length of the decimal number at the start of `s` (after ASCII blanks), as
// described in the header; 0 when there is none.
static size_t number_prefix(const char *s)
{
    size_t i = 0;
    while (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' ||
           s[i] == '\f')
        i++;
    if (s[i] == '+' || s[i] == '-')
        i++;
    size_t digits = 0;
    while (s[i] >= '0' && s[i] <= '9')
        i++, digits++;
    if (s[i] == '.') {
        i++;
        while (s[i] >= '0' && s[i] <= '9')
            i++, digits++;
    }
    if (digits == 0)
        return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-')
            j++;
        if (s[j] >= '0' && s[j] <= '9') {
            while (s[j] >= '0' && s[j] <= '9')
                j++;
            i = j;
        }
    }
    return i;
}

double TCLeadingNumber(const char *utf8)
{
    if (!utf8)
        return 0.0;
    size_t n = number_prefix(utf8);
    if (n == 0)
        return 0.0;
    std::string prefix(utf8, n);
    CLocaleScope c;
    return std::strtod(prefix.c_str(), nullptr);
}

double TCLeadingNumber(const QString &s)
{
    return TCLeadingNumber(s.toUtf8().constData());
}

std::optional<QString> TCDecodeUTF16WithBOM(const QByteArray &bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    const unsigned char b0 = uchar(bytes[0]), b1 = uchar(bytes[1]);
    QStringDecoder::Encoding enc;
    if (b0 == 0xFE && b1 == 0xFF)
        enc = QStringDecoder::Utf16BE;
    else if (b0 == 0xFF && b1 == 0xFE)
        enc = QStringDecoder::Utf16LE;
    else
        return std::nullopt;
    // The mark is already cut off: a second U+FEFF is text and stays.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless |
                                QStringConverter::Flag::ConvertInitialBom);
    QString s = dec.decode(QByteArrayView(bytes).sliced(2));
    if (dec.hasError())
        return std::nullopt;
    // Qt passes unpaired surrogates through; strict decoding refuses them.
    for (qsizetype i = 0; i < s.size(); i++) {
        const QChar ch = s.at(i);
        if (ch.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return std::nullopt;
            i++;
        } else if (ch.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return s;
}

std::optional<QString> TCDecodeUTF8(const QByteArray &bytes)
{
    return strict_utf8(bytes.constData(), bytes.size(), false);
}

// Closes an iconv descriptor when it goes out of scope.
class IconvGuard
{
  public:
    explicit IconvGuard(iconv_t cd) : cd(cd) {}
    ~IconvGuard()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
    IconvGuard(const IconvGuard &) = delete;
    IconvGuard &operator=(const IconvGuard &) = delete;
    iconv_t cd;
};

// Decodes with iconv from `charset` to UTF-8; any invalid or incomplete
// sequence fails the whole decoding.
static std::optional<QString> iconv_decode(const char *charset, const QByteArray &bytes)
{
    IconvGuard g(iconv_open("UTF-8", charset));
    if (g.cd == iconv_t(-1))
        return std::nullopt;
    // One input byte gives at most 3 bytes of UTF-8 in these charsets (a
    // double-byte character at most 4).
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(g.cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(g.cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1))
        return std::nullopt;
    out.truncate(dst - out.data());
    return strict_utf8(out.constData(), out.size(), true);
}

std::optional<QString> TCDecodeCP932(const QByteArray &bytes)
{
    return iconv_decode("CP932", bytes);
}

std::optional<QString> TCDecodeShiftJIS(const QByteArray &bytes)
{
    return iconv_decode("SHIFT_JIS", bytes);
}

bool TCDecodeImportedText(const QByteArray &bytes, QString *text, QString *label)
{
    std::optional<QString> s;
    QString name;
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF) ||
                              (uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE))) {
        s = TCDecodeUTF16WithBOM(bytes);
        name = QStringLiteral("UTF-16");
    } else if ((s = TCDecodeUTF8(bytes))) {
        name = QStringLiteral("UTF-8");
    } else if ((s = TCDecodeCP932(bytes)) || (s = TCDecodeShiftJIS(bytes))) {
        name = QStringLiteral("Shift_JIS");
    }
    if (!s)
        return false;
    if (text)
        *text = *s;
    if (label)
        *label = name;
    return true;
}
