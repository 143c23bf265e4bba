"""The report's section on what vandrel-run did to the matrix before clustering it (PREFIX.preprocessing.tsv)."""
from . import page
from .preprocess import read_steps


def preprocessing_section(doc, output_prefix):
    """Adds the section to the report doc, right after the run's settings; nothing for a run that
    vandrel-run did not prepare (no steps file)."""
    steps = read_steps(output_prefix)
    if steps is None:
        return
    doc.section("preprocessing", "Preprocessing", [
            f'<p class="note">What vandrel-run did to the matrix before clustering; the rows it left out are '
            f"listed with the reason in {page.esc(output_prefix)}.dropped.txt.</p>",
            page.table(["step", "what was done"], steps, text_columns=(0, 1))], before="clusters")
