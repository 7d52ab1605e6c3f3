// The program's own texts as the tests expect them, each written once.
#pragma once

// The missing-key message, without the line break Printf adds behind it.
inline constexpr char kMissingKeyText[] =
    "AuthentifizierungsKey fehlt !\n\nDiesen erhält man kostenlos unter www.deepl.com durch "
    "Registrierung\nund muss in den Tooltypes hinterlegt werden.";
