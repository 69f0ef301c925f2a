// The command line of tunewell-cli: a command, its operands and its
// "--name value" options, checked against what each command accepts.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct TCliArgs
{
    QString Command; // "search", "categories", "category", "download", "get", "follow", "unfollow", "config",
                     // "paths", "help", "version"
    QStringList Operands;
    QMap<QString, QString> Options; // by name without the dashes

    bool Has(const QString& name) const { return Options.contains(name); }
    QString Option(const QString& name) const { return Options.value(name); }
    // The option as a whole number; fallback when absent.
    int IntOption(const QString& name, int fallback) const;
};

// nullopt, with a one-line reason in error, when the line is not a valid call.
std::optional<TCliArgs> ParseCliArgs(const QStringList& arguments, QString* error);
// The usage of every command, or of one; an unknown command gets them all.
QString CliUsage(const QString& command = QString());
