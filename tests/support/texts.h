// The program's own texts as the tests expect them, each written once.
#pragma once

#include <string>

// The missing-key message, without the line break Printf adds behind it.
inline constexpr char kMissingKeyText[] =
    "AuthentifizierungsKey fehlt !\n\nDiesen erhält man kostenlos unter www.deepl.com durch "
    "Registrierung\nund muss in den Tooltypes hinterlegt werden.";

// The line a shell start prints after it: where the key file is, in the
// settings folder configDir (ENVARC:), and the argument.
inline std::string MissingKeyHint(const std::string &configDir)
{
    return "Hinweis: den Schlüssel in die Datei " + configDir +
           "/AUTH_KEY schreiben oder AUTH_KEY=… angeben.\n";
}
