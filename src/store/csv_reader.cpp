#include "store/csv_reader.h"

#include "store/messages.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

namespace moxe::store {

namespace {

struct Parse {
    const CsvCallbacks* cb;
    std::vector<std::string> fields;
    std::size_t nfields = 0;
    std::int64_t line = 1;        // the physical line being fed
    std::int64_t recordStart = 1; // the line the current record started on
    std::size_t recordBytes = 0;  // bytes fed since the current record started
    bool ended = false;           // a record ended during the current feed
    bool afterCr = false;         // the last piece fed ended with a CR
    std::vector<std::string> out;
};

void onField(void* s, std::size_t len, void* data) {
    auto* p = static_cast<Parse*>(data);
    if (p->nfields == p->fields.size())
        p->fields.emplace_back();
    p->fields[p->nfields++].assign(static_cast<const char*>(s ? s : ""), len);
}

void onRecord(int, void* data) {
    auto* p = static_cast<Parse*>(data);
    bool utf8 = true;
    for (std::size_t i = 0; i < p->nfields && utf8; ++i)
        utf8 = text::isUtf8(p->fields[i]);
    if (!utf8 && !p->cb->refused) {
        p->cb->problem(p->recordStart, msg::kNotUtf8);
    } else {
        // Hand over exactly the fields of this record, keeping the buffers for the next one.
        p->out.resize(p->nfields);
        for (std::size_t i = 0; i < p->nfields; ++i)
            p->out[i].swap(p->fields[i]);
        if (utf8)
            p->cb->record(p->out, p->recordStart);
        else
            p->cb->refused(p->out, p->recordStart, msg::kNotUtf8);
        for (std::size_t i = 0; i < p->nfields; ++i)
            p->out[i].swap(p->fields[i]);
    }
    p->nfields = 0;
    // The record ended on the line being fed; the next one starts on the line after it.
    p->recordStart = p->line + 1;
    p->recordBytes = 0;
    p->ended = true;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Parser {
    csv_parser p{};
    Parser() { csv_init(&p, CSV_STRICT | CSV_STRICT_FINI); }
    ~Parser() { csv_free(&p); }
};

} // namespace

bool readCsv(const std::filesystem::path& path, const CsvCallbacks& cb,
             std::size_t maxRecordBytes) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        cb.problem(0, msg::readError(std::strerror(errno)));
        return false;
    }
    Parser parser;
    Parse st;
    st.cb = &cb;
    std::vector<char> buf(1 << 16);
    bool first = true;
    for (;;) {
        ssize_t n = ::read(f.fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cb.problem(st.line, msg::readError(std::strerror(errno)));
            return false;
        }
        if (n == 0)
            break;
        const char* p = buf.data();
        const char* end = p + n;
        if (first) {
            first = false;
            if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
                p += 3;
        }
        // Fed a physical line at a time, so that every record knows the line it started on. A
        // line ends with LF, CR LF or a lone CR, as the record ends.
        while (p < end) {
            const char* nl = std::find_if(p, end, [](char c) { return c == '\n' || c == '\r'; });
            const char* stop = nl != end ? nl + 1 : end;
            auto len = static_cast<std::size_t>(stop - p);
            // The LF of a CR LF pair ends no line of its own.
            const bool newLine = nl != end && !(*nl == '\n' && nl == p && st.afterCr);
            st.afterCr = nl != end && *nl == '\r';
            st.ended = false;
            if (csv_parse(&parser.p, p, len, onField, onRecord, &st) != len) {
                cb.problem(st.line, csv_error(&parser.p) == CSV_EPARSE
                                        ? std::string(msg::kBadQuotes)
                                        : msg::readError(csv_strerror(csv_error(&parser.p))));
                return false;
            }
            if (!st.ended)
                st.recordBytes += len;
            if (st.recordBytes > maxRecordBytes) {
                cb.problem(st.recordStart, msg::rowTooLong(maxRecordBytes));
                return false;
            }
            if (newLine)
                ++st.line;
            p = stop;
        }
    }
    if (csv_fini(&parser.p, onField, onRecord, &st) != 0) {
        cb.problem(st.recordStart, msg::kOpenQuote);
        return false;
    }
    return true;
}

} // namespace moxe::store
