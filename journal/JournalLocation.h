#pragma once

#include <QString>

struct TParameters;

// Where a journal lies: a SQLite file or a PostgreSQL database given as
// postgresql://user[:password]@host[:port]/database[?host=/socket/dir].
struct JournalLocation
{
    static constexpr char DefaultFileName[] = "kelvarin2-journal.sqlite";

    bool postgres = false;
    QString file;          // SQLite: the file
    QString host;          // PostgreSQL: a host name or a socket directory
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString error;         // non-empty when the text is no usable location

    static JournalLocation parse(const QString &text);
    // The journal the settings name: JournalUrl, else JournalFile, else the
    // default file in the working directory.
    static QString fromSettings(const TParameters &params);
    static bool isUrl(const QString &text);

    // The location as shown to the user, without the password.
    QString display() const;
    // A location's text with any password taken out ("user:secret@host" and
    // "?password=secret" both), also from an address too malformed to parse:
    // what may be shown, logged or stored.
    static QString withoutPassword(const QString &text);
    // SQLite's URI of a file opened in its read-only mode: "immutable" as
    // well when no write-ahead log is there (no writer has it open, and none
    // could start where the reader may not write), so that SQLite needs no
    // index file beside it.
    static QString readOnlyUri(const QString &file);
};
