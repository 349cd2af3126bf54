#pragma once

// One row of a table built for rich text; it carries nothing of its own.
class clsRow
{
};
