"""`python -m korvel`: the korvel command."""
import sys

from korvel.cli import main

sys.exit(main())
