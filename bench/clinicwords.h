/*
 * Builds one random word-list entry per call from the caller's generator. It joins a stem from the
 * first table to a qualifier from the second, sometimes appends a number, and then sometimes folds
 * the whole entry to small letters or capitals. The tables are read-only literals, so the same
 * seed always yields the same sequence of entries, and that is what lets a seeded fixture be
 * rebuilt identically. Changing a table, or the order or bounds of the draws, changes what a seed
 * makes, so any cached fixture name built from it must change too.
 */
#pragma once

// Word-list entries as a clinic's lists grow: whole field values (conditions, tests, drugs,
// places, occupations) in English, Spanish, German, French, Italian, Portuguese, Russian and
// Greek, with qualifiers and numbers, some typed in small letters or capitals, many sharing their
// first eight letters.

#include <QRandomGenerator>
#include <QString>

#include <iterator>

// Several stems share their first eight bytes, as "Hypertension" and "Hypertensive heart disease"
// do, so an order taken on those bytes alone ties and must fall back to the rest of the text.
// Stems with accents, Cyrillic and Greek put letters beyond A to Z into every list.
inline const char *const Stems[] = {"Hypertension",
                                    "Hypertensive heart disease",
                                    "Hyperthyroidism",
                                    "Hypothyroidism",
                                    "Diabetes mellitus",
                                    "Asthma",
                                    "Bronchitis",
                                    "Pneumonia",
                                    "Migraine",
                                    "Osteoarthritis",
                                    "Rheumatoid arthritis",
                                    "Gastritis",
                                    "Appendicitis",
                                    "Anemia",
                                    "Chronic kidney disease",
                                    "Complete blood count",
                                    "Lipid profile",
                                    "Chest X-ray",
                                    "Ultrasound abdomen",
                                    "Amoxicillin",
                                    "Paracetamol",
                                    "Ibuprofen",
                                    "Metformin",
                                    "Atorvastatin",
                                    "Omeprazole",
                                    "Lisinopril",
                                    "Hipertensión arterial",
                                    "Diabetes tipo 2",
                                    "Neumonía",
                                    "Insuficiencia cardíaca",
                                    "Dolor abdominal",
                                    "Cefalea tensional",
                                    "Radiografía de tórax",
                                    "Análisis de sangre",
                                    "Bluthochdruck",
                                    "Herzinsuffizienz",
                                    "Lungenentzündung",
                                    "Rückenschmerzen",
                                    "Schilddrüsenunterfunktion",
                                    "Blutbild",
                                    "Magenschleimhautentzündung",
                                    "Fußpilz",
                                    "Hypertension artérielle",
                                    "Insuffisance cardiaque",
                                    "Douleur thoracique",
                                    "Céphalée",
                                    "Échographie abdominale",
                                    "Prise de sang",
                                    "Fièvre",
                                    "Ipertensione",
                                    "Polmonite",
                                    "Cefaleia",
                                    "Hipertensão",
                                    "Dor lombar",
                                    "Гипертония",
                                    "Сахарный диабет",
                                    "Пневмония",
                                    "Головная боль",
                                    "Анализ крови",
                                    "Υπέρταση",
                                    "Διαβήτης",
                                    "Πνευμονία",
                                    "Κεφαλαλγία",
                                    "Chennai",
                                    "Chicago",
                                    "München",
                                    "Zürich",
                                    "São Paulo",
                                    "Kraków",
                                    "İstanbul",
                                    "Москва",
                                    "Αθήνα",
                                    "Teacher",
                                    "Engineer",
                                    "Nurse",
                                    "Ingeniero",
                                    "Lehrerin",
                                    "Électricien"};
// The empty first entry leaves the stem bare. With 16 qualifiers drawn evenly, about one entry in
// 16 has none. Each qualifier carries its own leading comma or space, so it is appended directly
// with no separator added.
inline const char *const Qualifiers[] = {"",
                                         ", acute",
                                         ", chronic",
                                         " stage 2",
                                         " grade III",
                                         " left",
                                         " right",
                                         " (suspected)",
                                         " without complication",
                                         " type 1",
                                         ", aguda",
                                         ", chronisch",
                                         " sévère",
                                         ", острый",
                                         " 500 mg",
                                         " twice daily"};

// Draws from rng in a fixed order: the stem index, the qualifier index, the number chance (plus
// the number when it is taken), then the case. Reordering these draws shifts every later value for
// the same seed.
inline QString clinicWord(QRandomGenerator &rng)
{
    // bounded(n) yields 0 to n - 1, so each index stays inside its table, and std::size keeps that
    // true when literals are added. Both pieces are decoded as UTF-8 because many literals are not
    // ASCII.
    QString w = QString::fromUtf8(Stems[rng.bounded(quint32(std::size(Stems)))]) +
                QString::fromUtf8(Qualifiers[rng.bounded(quint32(std::size(Qualifiers)))]);
    // One draw in three appends a space and a number from 0 to 4999. For example, stem "Asthma"
    // with qualifier ", acute" and number 1234 gives "Asthma, acute 1234".
    if (rng.bounded(3) == 0)
        w += QLatin1Char(' ') + QString::number(rng.bounded(5000));
    // As typed: some in small letters, some in capitals.
    const quint32 c = rng.bounded(20);
    // c runs from 0 to 19. Values 0 to 2 (3 in 20) fold the entry to small letters, 3 (1 in 20)
    // folds it to capitals, and the rest keep it as typed. QString's Unicode case mapping also
    // folds Cyrillic and Greek, while digits and punctuation stay unchanged.
    if (c < 3)
        w = w.toLower();
    else if (c == 3)
        w = w.toUpper();
    return w;
}
