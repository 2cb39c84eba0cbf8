#pragma once

// Reads the Turtle (RDF) text of an LV2 bundle into triples, as an LV2 host's
// RDF library would: prefixes, IRIs, prefixed names, "a", literals with
// escapes, datatypes and languages, numbers, blank-node property lists and
// the ";" and "," lists. What the LV2 descriptions we generate use; anything
// else is reported as an error rather than guessed at.

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace turtle
{
struct Node
{
    enum class Kind { iri, blank, literal } kind = Kind::iri;
    std::string text;       // the IRI, the blank node's label, or the literal's lexical form
    std::string datatype;   // literals: the datatype IRI, empty for a plain string
};

struct Triple
{
    Node subject;
    std::string predicate;
    Node object;
};

class Reader
{
public:
    // Relative IRIs stay as written (the bundle is not resolved).
    explicit Reader (std::string text) : s (std::move (text)) {}

    // For text written without its @prefix lines (lilv's state strings).
    void addPrefix (const std::string& name, const std::string& iri) { prefixes[name] = iri; }

    // The triples, or nothing with the reason in `error`.
    std::optional<std::vector<Triple>> read()
    {
        while (skipSpace(), pos < s.size())
        {
            if (s.compare (pos, 7, "@prefix") == 0)
            {
                pos += 7;
                skipSpace();
                const auto colon = s.find (':', pos);
                if (colon == std::string::npos)
                    return fail ("prefix without ':'");
                const auto name = s.substr (pos, colon - pos);
                pos = colon + 1;
                skipSpace();
                const auto iri = readIri();
                if (! iri || ! expect ('.'))
                    return fail ("bad @prefix");
                prefixes[name] = *iri;
                continue;
            }
            const auto subject = readSubject();
            if (! subject || ! readPredicateList (*subject) || ! expect ('.'))
                return fail ("bad statement");
        }
        return triples;
    }

    std::string error;

private:
    std::optional<std::vector<Triple>> fail (const std::string& why)
    {
        if (error.empty())
            error = why + " at offset " + std::to_string (pos) + ": '" + s.substr (pos, 40) + "'";
        return std::nullopt;
    }

    void skipSpace()
    {
        while (pos < s.size())
        {
            if (std::isspace ((unsigned char) s[pos]))
                ++pos;
            else if (s[pos] == '#')
                while (pos < s.size() && s[pos] != '\n')
                    ++pos;
            else
                break;
        }
    }

    bool expect (char c)
    {
        skipSpace();
        if (pos >= s.size() || s[pos] != c)
            return false;
        ++pos;
        return true;
    }

    std::optional<std::string> readIri()
    {
        skipSpace();
        if (pos < s.size() && s[pos] == '<')
        {
            const auto end = s.find ('>', pos);
            if (end == std::string::npos)
                return std::nullopt;
            auto iri = s.substr (pos + 1, end - pos - 1);
            pos = end + 1;
            return iri;
        }
        // prefix:local; a local name does not end with '.'.
        const auto start = pos;
        while (pos < s.size() && (std::isalnum ((unsigned char) s[pos]) || s[pos] == '_' || s[pos] == '-' || s[pos] == ':' || s[pos] == '.'
                                  || s[pos] == '%'))
            ++pos;
        while (pos > start && s[pos - 1] == '.')
            --pos;
        const auto name = s.substr (start, pos - start);
        const auto colon = name.find (':');
        if (colon == std::string::npos)
            return std::nullopt;
        const auto it = prefixes.find (name.substr (0, colon));
        if (it == prefixes.end())
            return std::nullopt;
        return it->second + name.substr (colon + 1);
    }

    std::optional<Node> readSubject()
    {
        skipSpace();
        if (pos < s.size() && s[pos] == '[')
            return readBlank();
        const auto iri = readIri();
        if (! iri)
            return std::nullopt;
        return Node { Node::Kind::iri, *iri, {} };
    }

    std::optional<Node> readBlank()
    {
        ++pos;   // '['
        Node node { Node::Kind::blank, "_:b" + std::to_string (blanks++), {} };
        skipSpace();
        if (pos < s.size() && s[pos] == ']')
        {
            ++pos;
            return node;
        }
        if (! readPredicateList (node) || ! expect (']'))
            return std::nullopt;
        return node;
    }

    bool readPredicateList (const Node& subject)
    {
        for (;;)
        {
            skipSpace();
            std::string predicate;
            if (pos < s.size() && s[pos] == 'a' && pos + 1 < s.size() && std::isspace ((unsigned char) s[pos + 1]))
            {
                ++pos;
                predicate = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
            }
            else
            {
                const auto iri = readIri();
                if (! iri)
                    return false;
                predicate = *iri;
            }
            for (;;)
            {
                const auto object = readObject();
                if (! object)
                    return false;
                triples.push_back ({ subject, predicate, *object });
                skipSpace();
                if (pos < s.size() && s[pos] == ',')
                {
                    ++pos;
                    continue;
                }
                break;
            }
            skipSpace();
            if (pos < s.size() && s[pos] == ';')
            {
                ++pos;
                skipSpace();
                if (pos < s.size() && (s[pos] == '.' || s[pos] == ']'))
                    return true;   // a trailing ';'
                continue;
            }
            return true;
        }
    }

    std::optional<Node> readObject()
    {
        skipSpace();
        if (pos >= s.size())
            return std::nullopt;
        if (s[pos] == '[')
            return readBlank();
        if (s[pos] == '"')
            return readLiteral();
        if (std::isdigit ((unsigned char) s[pos]) || s[pos] == '-' || s[pos] == '+' || s[pos] == '.')
        {
            const auto start = pos;
            bool isDouble = false, isDecimal = false;
            ++pos;
            while (pos < s.size() && (std::isdigit ((unsigned char) s[pos]) || s[pos] == '.' || s[pos] == 'e' || s[pos] == 'E'
                                      || ((s[pos] == '-' || s[pos] == '+') && (s[pos - 1] == 'e' || s[pos - 1] == 'E'))))
            {
                isDouble = isDouble || s[pos] == 'e' || s[pos] == 'E';
                isDecimal = isDecimal || s[pos] == '.';
                ++pos;
            }
            // A final '.' ends the statement.
            if (s[pos - 1] == '.')
                --pos;
            const char* xsd = isDouble ? "http://www.w3.org/2001/XMLSchema#double"
                                       : isDecimal ? "http://www.w3.org/2001/XMLSchema#decimal" : "http://www.w3.org/2001/XMLSchema#integer";
            return Node { Node::Kind::literal, s.substr (start, pos - start), xsd };
        }
        const auto iri = readIri();
        if (! iri)
            return std::nullopt;
        return Node { Node::Kind::iri, *iri, {} };
    }

    std::optional<Node> readLiteral()
    {
        ++pos;   // '"'
        std::string text;
        while (pos < s.size() && s[pos] != '"')
        {
            if (s[pos] == '\\' && pos + 1 < s.size())
            {
                const char c = s[pos + 1];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                pos += 2;
                continue;
            }
            text += s[pos++];
        }
        if (pos >= s.size())
            return std::nullopt;
        ++pos;
        Node node { Node::Kind::literal, text, {} };
        if (s.compare (pos, 2, "^^") == 0)
        {
            pos += 2;
            const auto type = readIri();
            if (! type)
                return std::nullopt;
            node.datatype = *type;
        }
        else if (pos < s.size() && s[pos] == '@')
        {
            while (pos < s.size() && ! std::isspace ((unsigned char) s[pos]) && s[pos] != ';' && s[pos] != ',' && s[pos] != '.')
                ++pos;
        }
        return node;
    }

    std::string s;
    std::size_t pos = 0;
    int blanks = 0;
    std::map<std::string, std::string> prefixes;
    std::vector<Triple> triples;
};
} // namespace turtle
